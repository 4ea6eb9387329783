// The digest the store compares files by: the same one the transfer file is received with.
#pragma once

#include "platform/Digest.h"
