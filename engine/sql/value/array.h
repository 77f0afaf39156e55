// Array: a list of values (defined in detail/array.h, ahead of Value, which holds it in place).
#pragma once

#include "engine/sql/value/value.h"
