// Translation unit that keeps the plugin library buildable while it has no
// other sources.
