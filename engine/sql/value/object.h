// Object: a map from text keys to values in unsigned byte order of the keys (defined in
// detail/object.h, ahead of Value, which holds it in place).
#pragma once

#include "engine/sql/value/value.h"
