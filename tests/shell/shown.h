#pragma once
// The messages a test has seen, as kind and text, for comparing whole sequences at once.

#include <ostream>
#include <string_view>
#include <vector>

#include "shell/msg.h"

namespace shelltest {

struct Shown {
    msg::Kind kind;
    QString text;
    bool operator==(const Shown&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << static_cast<int>(s.kind) << ":" << s.text.toStdString();
}

// The messages shown since the last call, oldest first.
inline std::vector<Shown> shown() {
    std::vector<Shown> out;
    for (const msg::Message& m : msg::takeMessages()) out.push_back({m.kind, m.text});
    return out;
}

// A UTF-8 text of the data store as the dialogs show it.
inline QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace shelltest
