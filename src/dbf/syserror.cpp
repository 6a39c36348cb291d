// The system's errors in the program's language: the C library's own texts are English here.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <variant>

#include "dbf/error.h"

namespace dbf {

// Spanish texts for errno values. Pairs that mean the same to a user share a text, such as EMFILE
// and ENFILE.
std::string systemErrorText(int err) {
    switch (err) {
        case ENOENT:
            return "no existe el fichero o la carpeta";
        case EACCES:
            return "no tiene permiso";
        case EPERM:
            return "la operación no está permitida";
        case EROFS:
            return "el disco o la carpeta es de sólo lectura";
        case ENOSPC:
            return "no queda espacio en el disco";
        case EDQUOT:
            return "se ha agotado la cuota de disco";
        case EIO:
            return "error de lectura o escritura en el disco";
        case EEXIST:
            return "ya existe";
        case ENOTDIR:
            return "una parte de la ruta no es una carpeta";
        case EISDIR:
            return "es una carpeta";
        case ENOTEMPTY:
            return "la carpeta no está vacía";
        case ENAMETOOLONG:
            return "el nombre es demasiado largo";
        case ELOOP:
            return "demasiados enlaces simbólicos en la ruta";
        case EMFILE:
        case ENFILE:
            return "hay demasiados ficheros abiertos";
        case EBUSY:
        case ETXTBSY:
            return "está en uso";
        case EAGAIN:
            return "no está disponible en este momento";
        case EXDEV:
            return "no se puede mover a otro disco";
        case EFBIG:
            return "el fichero es demasiado grande";
        case ENOMEM:
            return "no hay memoria suficiente";
        case EINVAL:
            return "la operación no es válida para este fichero";
        case ENXIO:
        case ENODEV:
            return "el dispositivo no existe";
        case ESTALE:
            return "el fichero ya no está disponible (disco de red)";
        case ETIMEDOUT:
            return "se agotó el tiempo de espera";
        case EINTR:
            return "la operación se interrumpió";
        case EBADF:
            return "el fichero no está abierto";
        case ENOTSUP:
            return "el disco no admite esta operación";
        default:
            // A value not listed reads as its number, e.g. 71 gives "error del sistema número 71".
            return "error del sistema número " + std::to_string(err);
    }
}

// Codes in the generic and system categories hold errno values and go through the table above.
// Codes of other categories keep their category's own message, untranslated.
std::string systemErrorText(const std::error_code& ec) {
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return systemErrorText(ec.value());
    return ec.message();
}

// Tests go from derived types to their bases, since dynamic_cast also matches a base.
// filesystem_error must come before system_error to get its path. out_of_range, length_error and
// invalid_argument must come before logic_error. The range errors, regex_error and system_error
// must all come before the final runtime_error test.
std::string errorText(const std::exception& e) {
    if (const auto* fsError = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
        std::string text = systemErrorText(fsError->code());
        // Only the first path of the error is shown, and only when it is not empty.
        if (!fsError->path1().empty()) text += " (" + fsError->path1().string() + ")";
        return text;
    }
    if (const auto* sysError = dynamic_cast<const std::system_error*>(&e))
        return systemErrorText(sysError->code());
    // A failed allocation reads like the system's ENOMEM.
    if (dynamic_cast<const std::bad_alloc*>(&e)) return systemErrorText(ENOMEM);
    // The library's own failures tell only a programmer, in English: said by their kind.
    const std::string internal = "error interno del programa";
    if (dynamic_cast<const std::out_of_range*>(&e)) return internal + " (un índice fuera de su rango)";
    if (dynamic_cast<const std::length_error*>(&e)) return internal + " (una longitud excesiva)";
    if (dynamic_cast<const std::invalid_argument*>(&e)) return internal + " (un argumento no válido)";
    if (dynamic_cast<const std::logic_error*>(&e)) return internal + " (un error de lógica)";
    if (dynamic_cast<const std::range_error*>(&e) || dynamic_cast<const std::overflow_error*>(&e) ||
        dynamic_cast<const std::underflow_error*>(&e))
        return internal + " (un desbordamiento aritmético)";
    if (dynamic_cast<const std::regex_error*>(&e)) return internal + " (una expresión regular no válida)";
    if (dynamic_cast<const std::bad_cast*>(&e) || dynamic_cast<const std::bad_typeid*>(&e))
        return internal + " (una conversión de tipo no válida)";
    if (dynamic_cast<const std::bad_variant_access*>(&e) || dynamic_cast<const std::bad_optional_access*>(&e))
        return internal + " (un valor que no estaba)";
    if (dynamic_cast<const std::bad_function_call*>(&e))
        return internal + " (una llamada a una función vacía)";
    // The program's own errors (all of them runtime errors) speak Spanish.
    if (dynamic_cast<const std::runtime_error*>(&e)) return e.what();
    // Any other exception gives the bare internal-error text; its what() is not shown.
    return internal;
}

}  // namespace dbf
