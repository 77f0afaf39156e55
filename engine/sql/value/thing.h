// Thing (a record id {tb, id}), Id and Gen (defined in detail/thing.h, ahead of Value, which holds
// a Thing in place).
#pragma once

#include "engine/sql/value/value.h"
