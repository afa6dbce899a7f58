// The record library: GEDCOM-style records as trees of GedNodes in arena
// pools. Needs nothing but the standard library. Functions report failure only
// through their result and print nothing, except the prints and dumps that are
// given a stream and the stop on broken pool bookkeeping.
#pragma once

#include "pool.h"
#include "node.h"
#include "text.h"
#include "reader.h"
#include "walk.h"
#include "search.h"
#include "copy.h"
