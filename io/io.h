// The IO library: status, texts, conversions, console and text files,
// key/value defaults, paths. Include this header for all of it.
#pragma once

#include "console.h"
#include "convert.h"
#include "database.h"
#include "dir.h"
#include "lang.h"
#include "paths.h"
#include "records.h"
#include "status.h"
#include "text.h"
#include "textutil.h"
