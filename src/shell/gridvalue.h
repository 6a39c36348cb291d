#pragma once
// Field values at the Qt boundary: text (Windows-1252 decoded, trailing blanks kept), double, QDate
// (null for the blank date) and bool; and back.

#include <QVariant>

#include "dbf/value.h"

QVariant fieldValue(const dbf::Value& v);
// Whether a cell value is a number (any of Qt's numeric types).
bool isNumberValue(const QVariant& v);
dbf::Value toFieldValue(const QVariant& v);
