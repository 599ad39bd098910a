#include "korvane/geometry/conversion/document_serializer_registry.h"

namespace korvane::serializers {

// The one place where a look-up that finds no entry asks for a plugin. The
// look-ups are const, but loading binds into this registry: bind changes
// only the mutable entries, so it may be called on a registry that is const
// to its caller.
void document_serializer_registry::load_plugin_for_(const std::string& extension,
                                                    const std::string& schema) const {
    load_document_serializer_plugin(const_cast<document_serializer_registry&>(*this), extension,
                                    schema);
}

}  // namespace korvane::serializers
