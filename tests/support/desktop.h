#pragma once
// Stands in for the desktop while alive: records the files and addresses the program hands to it and
// answers whether a program opened them (`works`), so tests see both outcomes and start no program.

#include <QString>
#include <QUrl>
#include <vector>

#include "shell/helpers.h"

namespace desktoptest {

struct Desktop {
    std::vector<QUrl> urls;
    bool works = true;
    Desktop() {
        desktop::setOpener([this](const QUrl& url) {
            urls.push_back(url);
            return works;
        });
    }
    ~Desktop() { desktop::setOpener(nullptr); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The local files handed over, in order.
    std::vector<QString> files() const {
        std::vector<QString> out;
        for (const QUrl& u : urls)
            if (u.isLocalFile()) out.push_back(u.toLocalFile());
        return out;
    }
};

}  // namespace desktoptest
