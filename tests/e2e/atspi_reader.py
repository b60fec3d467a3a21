#!/usr/bin/python3
"""The panel as a screen reader meets it, over the AT-SPI accessibility bus.

Run by the end-to-end tests (ScreenReader.cpp), on the session bus that
DBUS_SESSION_BUS_ADDRESS names; only the application of process PID counts.

  atspi_reader.py PID tree          the application's objects, one per line:
                                    depth, role, name, description, states, actions
  atspi_reader.py PID do NAME ACTION   does ACTION ("Press") of the object named NAME
  atspi_reader.py PID set-text NAME    sets the text of the object named NAME to
                                    standard input (a password stays off the command line)
  atspi_reader.py PID text NAME     prints the text of the object named NAME
  atspi_reader.py listen            prints "ready" once registered, then every event
                                    of any application, one per line: type, role,
                                    name, detail1, detail2, data; ends on SIGTERM

Fields are separated by tabs; a tab, a line break or a backslash inside one is
written \\t, \\n, \\r or \\\\. Exit code 0, or 1 with the reason on standard error
(no such object or action, or no application of PID within the time allowed).
"""

import signal
import sys
import time

import pyatspi

PATIENCE = 30  # seconds: the tests' own patience


def field(value):
    text = "" if value is None else str(value)
    return (text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r"))


def line(*values):
    sys.stdout.write("\t".join(field(v) for v in values) + "\n")
    sys.stdout.flush()


def application(pid):
    """The application of process PID on the bus, once it has a window."""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application that went away meanwhile
                pass
        time.sleep(0.1)
    sys.exit(f"no application of process {pid} with a window on the accessibility bus")


def role(accessible):
    """The role as the tests name it ("push button", "password text"): from the
    role's own constant, since the names AT-SPI gives roles differ between its
    versions (a push button is a "button" from 2.52 on, the same constant)."""
    value = accessible.getRole()
    if value == pyatspi.ROLE_PUSH_BUTTON:
        return "push button"
    return value.value_nick.replace("-", " ")


def actions(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def states(accessible):
    return [pyatspi.stateToString(s) for s in accessible.getState().getStates()]


def walk(accessible, depth=0):
    yield depth, accessible
    for child in accessible:
        if child is not None:
            yield from walk(child, depth + 1)


def find(pid, name):
    """The first object named NAME, waiting for it as a reader waits for a window."""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        for _, accessible in walk(application(pid)):
            if accessible.name == name:
                return accessible
        time.sleep(0.1)
    sys.exit(f"no object named {name!r}")


def tree(pid):
    for depth, accessible in walk(application(pid)):
        line(depth, role(accessible), accessible.name, accessible.description,
             ",".join(states(accessible)), ",".join(actions(accessible)))


def do(pid, name, wanted):
    accessible = find(pid, name)
    action = accessible.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == wanted:
            if not action.doAction(i):
                sys.exit(f"{name!r} refused {wanted!r}")
            return
    sys.exit(f"{name!r} offers no action {wanted!r}, only {actions(accessible)}")


def set_text(pid, name):
    text = sys.stdin.read()
    if not find(pid, name).queryEditableText().setTextContents(text):
        sys.exit(f"{name!r} refused the text")


def text(pid, name):
    contents = find(pid, name).queryText()
    line(contents.getText(0, -1))


def data_of(event):
    data = event.any_data
    if isinstance(data, pyatspi.Accessible):
        return f"{role(data)} {data.name}"
    return data


def listen():
    def on_event(event):
        try:
            source = event.source
            role_, name = (role(source), source.name) if source is not None else ("", "")
        except Exception:  # its application went away meanwhile
            role_, name = "?", "?"
        line(event.type, role_, name, event.detail1, event.detail2, data_of(event))

    # Every kind of event there is, as a reader that listens to all.
    for kind in ("object", "window", "focus", "document", "terminal", "mouse"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    signal.signal(signal.SIGTERM, lambda *_: pyatspi.Registry.stop())
    print("ready", flush=True)
    pyatspi.Registry.start()


def main(args):
    if args[:1] == ["listen"]:
        return listen()
    if len(args) < 2:
        sys.exit(__doc__)
    pid, command, rest = int(args[0]), args[1], args[2:]
    if command == "tree" and not rest:
        tree(pid)
    elif command == "do" and len(rest) == 2:
        do(pid, *rest)
    elif command == "set-text" and len(rest) == 1:
        set_text(pid, rest[0])
    elif command == "text" and len(rest) == 1:
        text(pid, rest[0])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
