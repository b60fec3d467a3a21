#pragma once
// The switch's replies for a screen reader wherever the focus is: Qt 6.8 and
// later can announce a text the way a live region of a web page does; with
// older Qt the replies reach a reader only as text changes of the output box,
// which it speaks while that box has the focus (docs/accessibility.md).

#include <QString>

class QObject;

/// Announces AText, politely (after what is being spoken), as said by
/// ASource; the password AHidden, where the text holds it, is masked. Does
/// nothing with a Qt that cannot announce, or while no assistive technology
/// listens.
void AnnounceReceived(QObject& ASource, const QString& AText, const QString& AHidden);
