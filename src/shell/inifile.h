#pragma once
// The settings file with the semantics of the Windows profile functions: section and key names ignore
// letter case, a missing file, section or key gives the caller's default, and every write goes to disk
// at once, creating the file, the section and the key as needed. Each call reads the file afresh, so
// several parts of the program can keep their own IniFile on one path. A damaged line (a NUL byte in it)
// is read as missing and the other lines are kept.

#include <QString>

// Tells the user that the settings file `path` cannot be written (why, when known), once per run and
// file: said when it is first found (the start-up asks), not again at every screen that closes and at
// the exit. Every writer of the settings calls this when a write fails, instead of a message of its own.
void tellSettingsNotWritten(const QString& path, const QString& why = QString());

class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return path_; }

    QString read(const QString& section, const QString& key, const QString& def = QString()) const;
    // The number at the start of the value (blanks allowed before it), as the profile functions read
    // it; def when the key is missing or holds no number. A whole number beyond the range asked for (by
    // default that of int) reads as the nearest end of it.
    int readInt(const QString& section, const QString& key, int def) const;
    int readInt(const QString& section, const QString& key, int def, int lowest, int highest) const;
    double readNumber(const QString& section, const QString& key, double def) const;

    // False when the file could not be written; error, when given, then says why.
    bool write(const QString& section, const QString& key, const QString& value,
               QString* error = nullptr) const;
    bool write(const QString& section, const QString& key, int value) const;
    bool deleteSection(const QString& section) const;

private:
    QString path_;
};
