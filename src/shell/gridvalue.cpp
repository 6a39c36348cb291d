/*
 * Converts table field values to and from QVariant for the grid. Text goes through codec's ANSI
 * conversion and numbers become double. Dates become QDate, with a blank date giving a null QDate,
 * and logicals become bool.
 */
#include "shell/gridvalue.h"

#include <QDate>

#include "shell/codec.h"

QVariant fieldValue(const dbf::Value& v) {
    switch (dbf::typeOf(v)) {
        case dbf::ValueType::Character:
            return codec::fromAnsi(std::get<std::string>(v));
        case dbf::ValueType::Numeric:
            return std::get<double>(v);
        case dbf::ValueType::Date: {
            const dbf::Date d = std::get<dbf::Date>(v);
            return d.blank() ? QDate() : QDate(d.year, d.month, d.day);
        }
        case dbf::ValueType::Logical:
            return std::get<bool>(v);
    }
    // Reached only when typeOf yields a type none of the cases covers; the cell then holds an
    // invalid QVariant.
    return QVariant();
}

bool isNumberValue(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

dbf::Value toFieldValue(const QVariant& v) {
    // Checked first, so any numeric cell type, an int included, is stored as a double.
    if (isNumberValue(v)) return v.toDouble();
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            return d.isValid() ? dbf::Date{d.year(), d.month(), d.day()} : dbf::Date{};
        }
        default:
            return codec::toAnsi(v.toString());
    }
}
