#pragma once

// Marks the exported interface of libkorvane_parse.
#define KORVANE_PARSE_API __attribute__((visibility("default")))
