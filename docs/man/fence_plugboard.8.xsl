<?xml version="1.0"?>
<!-- fence_plugboard(8) in scdoc, made from the agent's own metadata
     (fence_plugboard -o metadata), so the page lists exactly the parameters the
     agent accepts. Parameters: version (the release). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text" encoding="UTF-8"/>
<xsl:param name="version"/>

<!-- scdoc markup characters in plain text get a backslash. -->
<xsl:template name="esc">
  <xsl:param name="text"/>
  <xsl:choose>
    <xsl:when test="contains($text, '\')">
      <xsl:call-template name="esc1"><xsl:with-param name="text" select="substring-before($text, '\')"/></xsl:call-template>
      <xsl:text>\\</xsl:text>
      <xsl:call-template name="esc"><xsl:with-param name="text" select="substring-after($text, '\')"/></xsl:call-template>
    </xsl:when>
    <xsl:otherwise><xsl:call-template name="esc1"><xsl:with-param name="text" select="$text"/></xsl:call-template></xsl:otherwise>
  </xsl:choose>
</xsl:template>
<xsl:template name="esc1">
  <xsl:param name="text"/>
  <xsl:choose>
    <xsl:when test="contains($text, '_')">
      <xsl:call-template name="esc2"><xsl:with-param name="text" select="substring-before($text, '_')"/></xsl:call-template>
      <xsl:text>\_</xsl:text>
      <xsl:call-template name="esc1"><xsl:with-param name="text" select="substring-after($text, '_')"/></xsl:call-template>
    </xsl:when>
    <xsl:otherwise><xsl:call-template name="esc2"><xsl:with-param name="text" select="$text"/></xsl:call-template></xsl:otherwise>
  </xsl:choose>
</xsl:template>
<xsl:template name="esc2">
  <xsl:param name="text"/>
  <xsl:choose>
    <xsl:when test="contains($text, '*')">
      <xsl:value-of select="substring-before($text, '*')"/>
      <xsl:text>\*</xsl:text>
      <xsl:call-template name="esc2"><xsl:with-param name="text" select="substring-after($text, '*')"/></xsl:call-template>
    </xsl:when>
    <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
  </xsl:choose>
</xsl:template>

<!-- In a literal block only a backslash needs escaping. -->
<xsl:template name="literal">
  <xsl:param name="text"/>
  <xsl:choose>
    <xsl:when test="contains($text, '\')">
      <xsl:value-of select="substring-before($text, '\')"/>
      <xsl:text>\\</xsl:text>
      <xsl:call-template name="literal"><xsl:with-param name="text" select="substring-after($text, '\')"/></xsl:call-template>
    </xsl:when>
    <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template match="/resource-agent">
  <xsl:variable name="agent" select="@name"/>
  <xsl:value-of select="$agent"/>(8) "Plugboard <xsl:value-of select="$version"/>" "System Administration"

# NAME

<xsl:call-template name="esc"><xsl:with-param name="text" select="$agent"/></xsl:call-template> - <xsl:value-of select="@shortdesc"/>

# SYNOPSIS

*<xsl:call-template name="esc"><xsl:with-param name="text" select="$agent"/></xsl:call-template>* [_OPTION_...]

*<xsl:call-template name="esc"><xsl:with-param name="text" select="$agent"/></xsl:call-template>* &lt; _PARAMETERS_

# DESCRIPTION

<xsl:call-template name="esc"><xsl:with-param name="text" select="longdesc"/></xsl:call-template>

With options on the command line the agent reads nothing else, as a person
testing it runs it. Without options it reads its parameters from standard
input, one _NAME_=_VALUE_ a line, as the cluster's fencer runs it: blanks
around the name and the value and one pair of double quotes around the value
are removed, empty lines and lines starting with # are ignored, the last of
two equal names wins, and - and \_ in a name are the same. A boolean is 1, yes,
on or true, or 0, no, off or false. An unknown name is a warning that names it
and is otherwise ignored; a line without = is a warning that gives only its
line number, since it may be a password written without its name. A parameter
given under its name and its old name with different values (*plug*=2 and
*port*=3) fails: which one was meant is unknown. Standard input is read up to
1 MiB, more fails; a line longer than 4096 octets is ignored with a warning
that gives its number. The first ten such warnings are written; one more
gives the number of the other lines ignored, so junk on standard input cannot
flood the fencer's log and syslog.

A user name or password holding a CR, LF or NUL fails before anything
connects, from any source: it would end the login line early and make the rest
a command of the switch. So does one holding any other octet outside printable
ASCII (32 to 126), since the switch's command line is US-ASCII. The message
names the parameter, never its value.

The password script must print exactly one line, the password; trailing white
space is removed. More lines, more than 64 KiB, or a CR or NUL in the line fail
the action, saying why. What the script writes to standard error is logged at
debug level (*-v*, *debug\_file*) with the password masked, never passed on as
it is. The script runs under a small guard process, a child subreaper: whatever
the script starts stays the guard's descendant, also in a session of its own
(*setsid*) or after a double fork, and the guard kills every one of them when
the password is read, at *login\_timeout*, and when the agent dies, also by
SIGKILL (the fencer's way at its time limit). The script gets standard input
from /dev/null and no descriptor but 0, 1 and 2.

The password shows in the process list when given with *-p*; the agent
overwrites it there at once, but prefer the *password* parameter on standard
input or a password script (*-S*).

# OPTIONS

Each option with its parameter name on standard input.

<xsl:for-each select="parameters/parameter[not(@deprecated = '1')]">
  <xsl:variable name="name" select="@name"/>
  <xsl:text>*</xsl:text>
  <xsl:call-template name="esc"><xsl:with-param name="text" select="getopt/@mixed"/></xsl:call-template>
  <xsl:text>*, *</xsl:text>
  <xsl:call-template name="esc"><xsl:with-param name="text" select="$name"/></xsl:call-template>
  <xsl:text>*</xsl:text>
  <xsl:if test="@obsoletes">
    <xsl:text> (old name: *</xsl:text>
    <xsl:call-template name="esc"><xsl:with-param name="text" select="@obsoletes"/></xsl:call-template>
    <xsl:text>*)</xsl:text>
  </xsl:if>
  <xsl:if test="@required = '1'"><xsl:text>, required</xsl:text></xsl:if>
  <xsl:text>&#10;&#9;</xsl:text>
  <xsl:call-template name="esc"><xsl:with-param name="text" select="shortdesc[@lang = 'en']"/></xsl:call-template>
  <xsl:choose>
    <!-- man cannot break a long default (a pattern holds no blank): a literal block of its own. -->
    <xsl:when test="string-length(content/@default) &gt; 40">
      <xsl:text> Default:&#10;&#10;&#9;```&#10;&#9;</xsl:text>
      <xsl:call-template name="literal"><xsl:with-param name="text" select="content/@default"/></xsl:call-template>
      <xsl:text>&#10;&#9;```</xsl:text>
    </xsl:when>
    <xsl:when test="content/@default">
      <xsl:text> Default: </xsl:text>
      <xsl:call-template name="esc"><xsl:with-param name="text" select="content/@default"/></xsl:call-template>
      <xsl:if test="content/@type = 'second'"><xsl:text> s</xsl:text></xsl:if>
      <xsl:text>.</xsl:text>
    </xsl:when>
  </xsl:choose>
  <xsl:text>&#10;&#10;</xsl:text>
</xsl:for-each>
Times are in seconds, to the millisecond (*0.25*); a time above 0 but below a
millisecond counts as 1 ms, never as 0.

# ACTIONS

<xsl:for-each select="actions/action">
  <xsl:text>*</xsl:text>
  <xsl:call-template name="esc"><xsl:with-param name="text" select="@name"/></xsl:call-template>
  <xsl:text>*&#10;&#9;</xsl:text>
  <xsl:choose>
    <xsl:when test="@name = 'on'">Writes *port* _N_ *1* for each outlet of *plug*; with *status\_command*, then reads the state back until every outlet is on ("Failed: Timed out waiting to power ON" at *power\_timeout*).</xsl:when>
    <xsl:when test="@name = 'off'">After *delay*, writes *port* _N_ *0* for each outlet of *plug*; with *status\_command*, then reads the state back until every outlet is off ("Failed: Timed out waiting to power OFF" at *power\_timeout*).</xsl:when>
    <xsl:when test="@name = 'reboot'">After *delay*, writes the offs, waits *power\_wait* seconds and writes the ons, on one connection; with *status\_command* it reads the offs back before the wait and the ons after them. Only the offs decide the result: when the ons cannot be written (or, with *state\_pattern*, the offs were confirmed, or with *status\_command* read back off, and the ons are refused, contradicted, not confirmed or not read back on), the agent logs "Timed out waiting to power ON" and still succeeds. A refusal before that fails it, and no on line is written.</xsl:when>
    <xsl:when test="@name = 'status'">Writes *status\_command* and reads each outlet of *plug* from the reply: prints "Status: ON" and exits 0 when any of them is on, "Status: OFF" and exits 2 when all are off, and fails (exit 1, "Failed: Unable to obtain correct plug status or plug is not available") when the reply does not name one, as the fence-agents library does.</xsl:when>
    <xsl:when test="@name = 'list'">Writes *status\_command* and prints the four outlets as the fence-agents library prints a list, the outlet and an empty alias: "1," to "4,".</xsl:when>
    <xsl:when test="@name = 'list-status'">As *list*, each outlet with its state from the reply: "2,,OFF", "UNKNOWN" for an outlet the reply does not name.</xsl:when>
    <xsl:when test="@name = 'monitor'">Succeeds when the connect and the login line do, within *login\_timeout*, and the switch refuses nothing until it falls quiet: a wrong password fails it. Writes no outlet line.</xsl:when>
    <xsl:when test="@name = 'metadata'">Prints the agent's metadata (also *meta-data*), contacting nothing.</xsl:when>
    <xsl:when test="@name = 'validate-all'">Checks what the device needs (address, login, password or password script, the numbers), contacting nothing. It reads *plug* as given, not as outlets: Pacemaker's fencer runs it with the node's name there (*port=node1*, for *stonith\_admin --validate* and *pcs stonith create --agent-validation*); *on*, *off* and *reboot* check the outlets.</xsl:when>
  </xsl:choose>
  <xsl:text>&#10;&#10;</xsl:text>
</xsl:for-each>
*status*, *list* and *list-status* need the switch's status command and the
grammar of its reply: the metadata offers them only when *status\_command* and
*state\_pattern* are given (the switch these tools are made for has no status
command), and without them they fail with a message that names the two. Any
other action fails with "Failed: Unrecognised action", followed by the action
in quotes when it is a short word of a-z and -, else by its length only (a
value given in the wrong place may be a secret).

# ADDRESSES

*ip* is a host name, an IPv4 address or an IPv6 address without brackets
(*ip=2001:db8::21*; in brackets it is taken too), never with a port: *ipport*
gives the port. A name is looked up in /etc/hosts and through the name
servers of /etc/resolv.conf (files and DNS, as /etc/nsswitch.conf orders
them). Its addresses are tried in RFC 6724's order, IPv6 and IPv4 alike: the
next one 250 ms after the last unless that one has connected, the first
connection wins, and *login\_timeout* bounds the lookup and them all. When every address fails, the failure logged is the last
address's; each address tried, and how it failed, is logged at debug level
(*-v*, *debug\_file*). *inet4\_only* (*-4*) and *inet6\_only* (*-6*) take one
family only; both together fail, and so does an address of the other family.
An IPv4-mapped IPv6 address (*::ffff:192.0.2.21*) is an IPv4 address, since a
connection to it goes over IPv4: *inet4\_only* takes it, *inet6\_only* fails
it, and *inet6\_only* does not take a name's IPv4-mapped address either.
A malformed *ip* (an unclosed bracket, a port, a zone whose network
interface does not exist) fails before anything connects, naming it.

# PACEMAKER SET-UP

Give the cluster the outlet of each node with *pcmk\_host\_map*, and the
password through a script that only root can read, for example with *pcs*:

```
pcs stonith create pdu1 <xsl:value-of select="$agent"/> ip=192.0.2.10 username=admin \\
    password_script="cat /etc/plugboard/pdu1.password" \\
    pcmk_host_map="node1:1;node2:2"
```

or with *crmsh*:

```
crm configure primitive pdu1 stonith:<xsl:value-of select="$agent"/> \\
    params ip=192.0.2.10 username=admin \\
    password_script="cat /etc/plugboard/pdu1.password" \\
    pcmk_host_map="node1:1;node2:2" \\
    op monitor interval=60s
```

A switch on IPv6, by its address:

```
pcs stonith create pdu2 <xsl:value-of select="$agent"/> ip=2001:db8::21 username=admin \\
    password_script="cat /etc/plugboard/pdu2.password" \\
    pcmk_host_map="node3:1;node4:2"
```

A switch with a status command (here *plugboard-switchsim*'s), so that each
fence is read back and the device offers *status*, *list* and *list-status*:

```
pcs stonith create pdu3 <xsl:value-of select="$agent"/> ip=192.0.2.12 username=admin \\
    password_script="cat /etc/plugboard/pdu3.password" \\
    pcmk_host_map="node5:1;node6:2" status_command=status \\
    state_pattern='^Port (?P&lt;outlet&gt;[1-4]):? (?P&lt;state&gt;ON|OFF)$'
```

*pcs* adds the 60 s monitor by itself; *crmsh* adds none unless the command
names it, and a device that is never monitored is found dead only when a fence
fails.

Then *stonith\_admin --reboot node2* (or *pcs stonith fence node2*) tests it:
watch the node lose its power. A fence agent is judged by the cluster alone:
the cluster believes exit code 0, so test every node's outlet by hand before
trusting the cluster with it.

# THE SWITCH'S REPLIES

Every line the switch sends, from the login line until the connection closes,
is matched against *refusal\_pattern* (RE2 syntax, case-insensitive, anywhere
in the line unless anchored with ^ and $). A line that matches means the switch
refused: nothing more is sent, and the action fails with exit code 1 and
"Failed: The switch refused: _LINE_" (the line with the password masked, cut to
200 characters). The default matches every error reply of
*plugboard-switchsim*(1) ("Error: ...") and the usual refusals of other
switches (a line that starts with error, failed, denied, invalid, unknown,
wrong, bad or not logged in, an APC-style code E100 to E999, "access denied",
"login failed"), and none of their greetings or status lines. An empty
*refusal\_pattern* turns the check off. The default, whole:

```
<xsl:call-template name="literal"><xsl:with-param name="text" select="parameters/parameter[@name = 'refusal_pattern']/content/@default"/></xsl:call-template>
```

The patterns read each line as a terminal shows it: terminal escape sequences
(colours, window titles), NULs and the text a carriage return sent the rest of
the line over are removed first; and they read it before the password is
masked, which is masked only in what is logged and quoted.

*login\_ok\_pattern* is off by default. When given (for *plugboard-switchsim*,
^Login OK), no outlet line is written until a line of the switch matches it,
so that with a wrong password nothing but the login line reaches the switch;
none within *login\_timeout* fails the action ("Unable to connect/login to
fencing device", "login not confirmed"). Without it the outlet lines follow the
login line at once.

*state\_pattern* is off by default. When given, it says how the switch names an
outlet's state: a pattern (RE2 syntax, case-sensitive unless it says (?i)) with
the named groups *outlet* and *state*, whose text *on\_word* and *off\_word*
(ON and OFF by default, matched against the whole group) say on or off; one
without both groups, or one that matches an empty line, fails. Each outlet line
is then confirmed only by a line that comes after it and says its outlet is in
the wanted state; the agent closes as soon as every line is confirmed, a line
that says the other state fails the action at once ("Failed: The switch says
outlet 2 is on"), and a line still unconfirmed when *shell\_timeout* ends fails
it ("Failed: Not confirmed: port 2 0"). For *plugboard-switchsim*:

```
state_pattern="^Port (?P&lt;outlet&gt;[1-4]):? (?P&lt;state&gt;ON|OFF)$"
```

*status\_command* is off by default. When the switch has a command that lists
its outlets' states (*plugboard-switchsim*'s is *status*), give it with
*state\_pattern*: *off*, *on* and *reboot* then read the state back after their
lines, as the fence-agents library's agents do, the status command at most once
a second until every outlet of *plug* is as wanted or *power\_timeout* ends, and
*status*, *list* and *list-status* work.

*confirm\_pattern*, which counted any matching line as the next line's
confirmation, was never released and is gone; given, it fails the action and
points to *state\_pattern*.

To find a real switch's words, log in with the *plugboard*(1) panel, type a wrong password,
then a command, and read the output box: what it answers to a wrong
password or outlet belongs in *refusal\_pattern* (if the default misses it),
how it names an outlet's state in *state\_pattern*, its command that lists
them in *status\_command*.

What is still not detected: without *state\_pattern*, a switch that says
nothing at all (or refuses in words the pattern does not match) looks like
one that obeyed.

# EXIT STATUS

*0*
	Success: every line was written to the connection without error and
	none was refused (and each was confirmed, with *state\_pattern*, and read
	back, with *status\_command*); for *status*, an outlet of *plug* is on.

*1*
	Any failure: a bad parameter, an unrecognised action, a failing password
	script, a switch that cannot be reached, a connection lost before the
	lines were out, a refusal, a line contradicted or not confirmed, a
	login not confirmed, a state not read back as wanted within
	*power\_timeout*. The reason is logged on standard error as
	_YYYY-MM-DD HH:MM:SS,mmm LEVEL: TEXT_, the socket error on a line of its own.

*2*
	*status*: every outlet of *plug* is off.

SIGINT, SIGTERM or SIGHUP (the fencer's own time limit) end the session at once,
its connection closed: "Failed: stopped by SIGTERM" is logged, and the agent
then ends by that signal.

# LOGGING

Standard error goes into the fencer's log (_/var/log/pacemaker/pacemaker.log_).
As the fence-agents library does, every warning and error also goes to syslog,
facility *daemon*, ident *fence\_plugboard*, and with *verbose* every line;
*quiet* does not change that. The password is masked there as everywhere:
*journalctl -t fence\_plugboard* shows why a fence failed, which *pcs*,
*crm\_mon* and *stonith\_admin --history* do not.

What the switch says is logged at debug level, each of its lines beginning
with "switch> ", which no line of the agent's own does, so a switch cannot
write a line that passes for one. In every line, the switch's or not, every
control character but tab (escape sequences, a CR, C1 controls, also in UTF-8)
and every octet that is not valid UTF-8 is written out as \\xNN, NN its two
hex digits (an ESC as \\x1b), after the password has been masked; valid UTF-8 stays as it is.

# SEE ALSO

*pacemaker-fenced*(7), *stonith\_admin*(8), *pcs*(8), *crm*(8), *plugboard-ctl*(1)
</xsl:template>
</xsl:stylesheet>
