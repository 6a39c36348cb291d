#pragma once
// The one conversion between the tables' Windows-1252 bytes and Qt's text. Every byte maps to one
// character and back, including the five bytes Windows-1252 leaves undefined (they map to the C1
// control characters of the same value), so any byte string survives a round trip.

#include <QString>
#include <string>
#include <string_view>

namespace codec {

QString fromAnsi(std::string_view bytes);

// Characters outside Windows-1252 become '?'.
std::string toAnsi(const QString& text);

// The characters of `text` that Windows-1252 cannot hold (they would be stored as '?'), each once, in
// the order they first appear; empty when the whole text can be stored.
QString unstorable(const QString& text);

}  // namespace codec
