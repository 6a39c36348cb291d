/*
 * Keeps named commands in a function-local static table, created on first use; add replaces a
 * same-named command.
 */
#include "shell/commands.h"

#include <QHash>

namespace commands {
namespace {
QHash<QString, Command>& table() {
    static QHash<QString, Command> t;
    return t;
}
}  // namespace

void add(const QString& name, Command command) { table().insert(name, std::move(command)); }
bool has(const QString& name) { return table().contains(name); }

void run(const QString& name) {
    auto it = table().constFind(name);
    // Unknown names and empty functions do nothing.
    if (it != table().constEnd() && *it) (*it)();
}

}  // namespace commands
