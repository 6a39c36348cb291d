#pragma once
// The command table. Menu items and toolbar buttons call commands by name ("RECETAS", "AUTORES",
// "UT_INDEXAR", ...); the screens and utilities register themselves at start-up, so the shell never
// includes the folders above it. An unregistered command does nothing.

#include <QString>
#include <functional>

namespace commands {

using Command = std::function<void()>;

void add(const QString& name, Command command);
bool has(const QString& name);
void run(const QString& name);

}  // namespace commands
