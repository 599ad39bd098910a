#pragma once

// Marks the exported interface of libkorvane_plugin.
#define KORVANE_PLUGIN_API __attribute__((visibility("default")))
