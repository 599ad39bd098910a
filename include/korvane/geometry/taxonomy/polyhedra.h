#pragma once

// Lofts and swept disks turned into polyhedral shells of triangles: what a
// kernel that only converts shells uses for these two kinds.
//
// The operations are members: `loft::make_compatible_sections`,
// `loft::is_polygonal`, `loft::make_polygonal_sections`,
// `loft::to_polyhedron` (collections.h) and `sweep_along_curve::to_polyhedron`
// (sweeps.h). A kernel takes a loft that `is_polygonal` straight to
// `to_polyhedron`, any other loft first through `make_polygonal_sections`.
//
// Sections and boundaries. A loft's sections (its children) are all faces or
// all loops. The boundaries of a face section are its loops, those whose
// external flag is true first and the others after them, each group in the
// face's order; a loop without external flag counts as external when it is
// its face's only loop. A loop section is its own one boundary. In messages
// boundaries and edges are numbered from 1.
//
// `loft::make_compatible_sections(settings)`: a new loft (this loft's model
// instance, placement, style, orientation and axis) whose sections are new
// faces and loops in boundary order (outer boundaries first) and whose edges
// are new copies:
//   - every boundary agrees with the first section's boundary at its place
//     in tags being present, closed flag, external flag (absent counts as
//     true for faces, false for loops) and orientation;
//   - tagged boundaries must be straight and are copied edge for edge;
//   - untagged boundaries have as many edges as the first section's; edges
//     at one place have the same orientation, and full turns of circles or
//     ellipses at one place the same sense and their seams at the same angle
//     (within 1e-9 modulo 2 pi);
//   - every untagged edge gets the segment count of the first section's edge
//     at its place polygonised under the settings (at least 3 for a straight
//     edge facing a curved one); where a curved edge stands and the edges at
//     that place are not all equal items (`less`), each is replaced by that
//     many straight edges between new points (segment count 1).
// So corresponding boundaries of the result polygonise into equal numbers of
// points. Throws std::runtime_error: "Loft has no sections", "Loft sections
// must be planar", "Incompatible loft section types: expected corresponding
// faces or loops", "Loft profile boundary counts differ", "Incompatible loft
// boundary <j>: tags, closure, exterior or orientation differ", "Curved loft
// boundaries with vertex tags are not supported", "Loft boundary <j> edge
// counts differ without corresponding tags", "Loft boundary <j> edge <e>
// orientations differ", "Loft closed-edge seams or sweep directions do not
// correspond", "Loft edge has no usable sampling interval", "Loft profile
// holds a null item", and what polygonisation and `less` throw.
//
// `loft::is_polygonal()`: the axis satisfies `is_polygonal_item` (a null
// axis does) and so does every section; false without sections.
//
// `loft::make_polygonal_sections(settings)`: throws "Polygonal loft sections
// require a polygonal or interpolated directrix" for an axis that is not
// polygonal, then makes the sections compatible and replaces every untagged
// boundary that has a curved edge, a placement other than the identity or
// orientation false by a new closed or open loop of straight edges (segment
// count 1) through its polygon under the settings, in its section's
// coordinates (no placement, orientation true); the loop is closed by its
// closed flag, or, when unset, when its polygon ends within the `precision`
// setting of its start. Straight, unplaced, unreversed boundaries and tagged
// straight boundaries are kept as they are. Further failures: "Tessellating
// curved profile boundaries with vertex tags is not supported", "Not enough
// tessellated profile vertices".
//
// `loft::to_polyhedron()`: needs a polygonal loft of two sections or more
// ("Loft requires at least two polygonal sections and a polygonal
// directrix"). The result is a new shell with the loft's model instance,
// placement and style, closed flag true for face sections (a solid) and false
// for loop sections. Each boundary becomes a profile: its polygon with the
// face's placement applied, a closed boundary's repeated last point dropped,
// and consecutive equal points merged unless an edge asks for segments.
// Corresponding profiles of consecutive sections are bridged by triangles,
// vertex i to vertex i, or for tagged boundaries by walking both vertex
// lists and matching tags: open ones from their first vertices, closed ones
// from the first vertex of the earlier profile that shares a tag with the
// later one round to it again. A section whose first boundary is closed and
// winds against the section before it has all its boundaries turned first,
// so that walls never twist. For a solid, every boundary of a face is turned
// to wind as its first one, all boundaries are turned so that the first one's
// normal points towards the later sections, and cap faces at the first and
// the last section come first in the shell, a hole's loop running against
// its cap's outer loop: every face then has its normal pointing out of the
// solid, every edge is met once in each direction and the signed volume is
// positive (tagged profiles whose vertex count changes along the loft may
// give no such solid). Failures:
// "Mixed surface and solid loft sections", "Loft sections must be faces or
// loops", "Loft profile boundary counts differ", "Solid loft profile must be
// closed", "Profile vertex and tag counts differ", "Not enough profile
// vertices", "Incompatible loft profile boundaries", "Loft profile vertex
// counts differ without corresponding tags", "Starting vertices do not have
// corresponding tags" (tags on one side only, open boundaries whose first
// vertices share no tag, closed ones that share none), "Unable to construct
// surface from profile tags", and std::bad_variant_access for a tagged edge
// whose end is not a point.
//
// `sweep_along_curve::to_polyhedron(settings)`: the profile is a face of one
// or two loops, each a single edge on a full turn of a circle (trims two
// parameters a full turn apart within 1e-9) of positive radius, with no
// placement other than the identity on circle, edge, loop or face: one radius
// (a disk) or two, the second smaller (a ring). No reference surface and no
// fixed reference direction. The directrix (a loop, a trimmed curve or a
// bounded curve) is polygonised under the settings; points closer than the
// `precision` setting to the one before, and equal points whatever the
// setting, are merged, and a directrix of three points or more that returns
// to its start within the setting is closed. Every vertex gets a ring of n
// points, n the segment count of a full circle of the outer radius under the
// settings, around the incoming segment, its reference vector carried along
// the directrix by the smallest rotations (spread evenly to meet itself
// again around a closed directrix), mitred onto the bisector plane of the
// two segments; at the ends of an open directrix onto the plane
// perpendicular to its exact tangent there (the plane of the end segment
// when that tangent lies within 1e-6 of perpendicular to it). The result is
// a new closed shell with the sweep's model instance, placement and style:
// the walls segment by segment (outer before inner), then, for an open
// directrix, the start and the end cap, every triangle facing out of the
// swept solid. Throws std::runtime_error: "Polygonal sweep requires a
// circular disk profile", "Polygonal sweep requires concentric full
// circles", "Invalid swept disk radii", "Swept disk directrix must be
// bounded" (a line), "Unsupported swept disk directrix", "Not enough swept
// disk directrix vertices" (fewer than 3 for a closed directrix, 2 for an
// open one), "Swept disk directrix reverses at a vertex", "Swept disk
// directrix reverses at the seam", "Unsupported swept disk tangent", and
// what polygonisation throws.
//
// Thread safety: the functions keep no state, only read the items they are
// called on and build new ones (the results share unchanged loops, edges and
// points with the input but never write to them): any number of threads may
// call them at once on items that no thread changes.

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/sweeps.h"
