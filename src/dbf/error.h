#pragma once
// Errors of the table engine. Every failure of the engine (a missing or damaged file, an I/O error,
// an expression it cannot evaluate) is thrown as dbf::Error with a text that the screens can show.

#include <stdexcept>
#include <string>
#include <system_error>

namespace dbf {

enum class ErrorCode {
    NotFound,        // the file does not exist
    Locked,          // the file is open elsewhere (exclusive open refused)
    Io,              // reading or writing failed (disk full, permissions, ...)
    Corrupt,         // the file is damaged or not in a format we read
    Unsupported,     // a valid file of a kind we do not handle (another version, field type, ...)
    Expression,      // a key or FOR expression we cannot parse or evaluate
    Usage,           // a call that makes no sense here (unknown field, alias in use, ...)
    Overflow,        // a value too large for its field (never stored cut or as asterisks)
    Truncated,       // a table that ends inside its records (salvageTable() keeps the whole ones)
    StaleIndex,      // an index that does not belong to its table as it is now (changed without it)
};

// The text of a system error number (errno) in Spanish, for messages: the system's own is English.
std::string systemErrorText(int err);
std::string systemErrorText(const std::error_code& ec);
// What an exception says, in Spanish when it is a system error (a filesystem_error names its error and
// its file).
std::string errorText(const std::exception& e);

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, const std::string& what) : std::runtime_error(what), code_(code) {}
    ErrorCode code() const noexcept { return code_; }

private:
    ErrorCode code_;
};

}  // namespace dbf
