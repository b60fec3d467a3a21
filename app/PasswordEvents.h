#pragma once
// Keeps what is typed into a password field off the accessibility bus. Qt
// (6.4 among others) reports each change of a masked field's text to
// assistive technology with the characters themselves, so a screen reader
// would speak the password and any client of the bus could log it.

#include <functional>

class QAccessibleEvent;

/// From now on, the text events of a QLineEdit whose echo mode hides its
/// text carry mask characters instead (nothing at all for NoEcho); every
/// other event passes unchanged. Chains to the update handler installed
/// before. Call once, on the user-interface thread; later calls do nothing.
void InstallPasswordEventMask();

/// The mask itself: hands AEvent to APassOn, or an event about the same
/// field that carries mask characters in its place, or nothing.
void MaskPasswordEvent(QAccessibleEvent* AEvent, const std::function<void(QAccessibleEvent*)>& APassOn);
