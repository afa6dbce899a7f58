// The record library: GEDCOM-style records as trees of GedNodes in arena
// pools. Needs nothing but the standard library. Functions report failure only
// through their result and print nothing, except the prints and dumps that are
// given a stream, ged_print_path (standard output) and the stop on broken pool
// bookkeeping (standard error, POOL_VIOLATION_STATUS). Every allocation goes
// to the current pool; nothing is freed but a block or a pool at a time.
#pragma once

#include "pool.h"
#include "node.h"
#include "text.h"
#include "reader.h"
#include "walk.h"
#include "search.h"
#include "copy.h"
