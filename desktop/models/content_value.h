// The stored records as the content of a client create: client::create(db, "room").content(room)
// finds into_value (desktop/models/codec.h) by argument-dependent lookup and serialises the
// record with its own codec.
#pragma once

#include "desktop/models/auth.h"
#include "desktop/models/counts.h"
#include "desktop/models/device.h"
#include "desktop/models/room.h"
#include "desktop/models/user.h"
