// The geometry iterator on several threads, with the test mapping and kernel
// plugins: the same elements as on one thread whatever the thread count,
// one kernel clone per worker, failures on workers, progress, the end of
// the walk and destruction in the middle of it, over documents read,
// built in memory, edited after loading, opened lazily and (in the suite
// IteratorOnDatabase, which the thread sanitizer lane leaves out) kept in
// a database. Elements come in the order the scheduler collects the
// tasks, so walks are compared as multisets.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "korvane/geometry/taxonomy/kinds.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/schema_definition.h"
#include "tests/geometry/conversion/iterator_fixtures.h"
#include "tests/geometry/support/mesh_kernel.h"
#include "tests/geometry/support/mesh_shape.h"
#include "tests/geometry/support/site_model_head.h"
#include "tests/geometry/support/test_knobs.h"
#include "tests/parse/database/add_entity_copy.h"
#include "tests/support/error_text.h"
#include "tests/support/temporary_directory.h"

namespace korvane::test {
namespace {

namespace tx = geom::taxonomy;

// Of the iterator model (tests/data/geometry/iterator.ifc): the walls
// sharing a cube, the column, a sphere the kernel refuses and a pair of
// products that are each other's parent, without the broken mesh, which
// fails.
const std::set<unsigned> without_broken_mesh = {50, 51, 52, 53, 54, 56};

// A model of many small tasks, generated as ISO 10303-21 text: task k is a
// prism of 3 + k % 6 sides (a mesh of its own under a representation of its
// own) used by 1 + k % 3 walls on the site, each placed apart.
struct prism_model {
    struct task {
        int mesh;
        int representation;
        std::vector<int> walls;
    };
    std::string text;
    std::vector<task> tasks;
};

std::string guid(const char* prefix, int number) {
    std::ostringstream text;
    text << prefix << std::setw(18) << std::setfill('0') << number;
    return text.str();
}

void write_prism(std::ostream& out, int id, int sides) {
    const double pi = std::acos(-1.0);
    out << '#' << id << "=IFCTESTMESH((";
    for (int level = 0; level < 2; ++level) {
        for (int i = 0; i < sides; ++i) {
            const double angle = 2.0 * pi * i / sides;
            out << (level + i > 0 ? "," : "") << '(' << std::cos(angle) << ',' << std::sin(angle)
                << ',' << level << ".)";
        }
    }
    // The bottom seen from below, the top, then the sides.
    out << "),((";
    for (int i = sides; i >= 1; --i) out << i << (i > 1 ? "," : ")");
    out << ",(";
    for (int i = 1; i <= sides; ++i) out << sides + i << (i < sides ? "," : ")");
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        out << ",(" << i + 1 << ',' << j + 1 << ',' << sides + j + 1 << ',' << sides + i + 1 << ')';
    }
    out << "),#3);\n";
}

// With `looped_placement` a last wall shares the first task's
// representation but is placed relative to a placement that is placed
// relative to it: mapping it fails once the task's item is made.
prism_model make_prism_model(int task_count, bool looped_placement = false) {
    prism_model model;
    std::ostringstream out;
    out << std::fixed << std::setprecision(6);
    out << site_model_head("Thread tests", "prisms.ifc");
    int id = 100;
    int wall = 0;
    for (int k = 0; k < task_count; ++k) {
        prism_model::task task{id, id + 1, {}};
        write_prism(out, id++, 3 + k % 6);
        out << '#' << id++ << "=IFCSHAPEREPRESENTATION(#2,'Body',(#" << task.mesh << "));\n";
        for (int p = 0; p <= k % 3; ++p, ++wall) {
            const int placement = id++;
            out << '#' << placement << "=IFCTESTPLACEMENT((" << 2 * wall << ".,0.,0.),#10);\n";
            task.walls.push_back(id);
            out << '#' << id++ << "=IFCWALL('" << guid("0Wal", wall) << "','Wall " << wall
                << "',#11,#" << placement << ",#" << task.representation << ",$,$,$,$);\n";
        }
        model.tasks.push_back(task);
    }
    if (looped_placement && !model.tasks.empty()) {
        out << '#' << id << "=IFCTESTPLACEMENT((0.,0.,0.),#" << id + 1 << ");\n";
        out << '#' << id + 1 << "=IFCTESTPLACEMENT((0.,0.,0.),#" << id << ");\n";
        out << '#' << id + 2 << "=IFCWALL('" << guid("0Lop", 1) << "','Looped',#11,#" << id << ",#"
            << model.tasks.front().representation << ",$,$,$,$);\n";
        model.tasks.front().walls.push_back(id + 2);
    }
    out << "ENDSEC;\nEND-ISO-10303-21;\n";
    model.text = out.str();
    return model;
}

// Adds `count` representations that each reuse the mesh of a task (from
// the fourth on), under a wall of their own.
void add_reuses(prism_model& model, int count) {
    std::ostringstream reuses;
    for (int k = 0; k < count; ++k) {
        const int id = 9000 + 2 * k;
        reuses << '#' << id << "=IFCSHAPEREPRESENTATION(#2,'Body',(#" << model.tasks[3 + k].mesh
               << "));\n#" << id + 1 << "=IFCWALL('" << guid("0Reu", k) << "','Reuse " << k
               << "',#11,#10,#" << id << ",$,$,$,$);\n";
    }
    model.text.insert(model.text.rfind("ENDSEC;"), reuses.str());
}

std::size_t products_of(const prism_model& model) {
    std::size_t count = 0;
    for (const auto& task : model.tasks) count += task.walls.size();
    return count;
}

// What a walk gave, in any order: (product id, unique id, representation
// id, vertex count).
using signature = std::tuple<int, std::string, std::string, std::size_t>;
using signatures = std::multiset<signature>;

signatures signatures_of(const std::vector<std::unique_ptr<geom::element>>& elements) {
    signatures found;
    for (const auto& e : elements) {
        const auto* mesh = dynamic_cast<const geom::triangulation_element*>(e.get());
        found.emplace(e->id, e->unique_id, mesh ? mesh->geometry->id() : "",
                      mesh ? mesh->geometry->verts().size() / 3 : 0);
    }
    return found;
}

// Logs of one format for the host, gathering their text in their own
// buffer, their status lines in `status`.
struct host_log {
    explicit host_log(korvane::logger::format f) {
        log.output_format(f);
        log.verbosity(korvane::logger::severity::debug);
        log.set_output(&status, static_cast<std::ostream*>(nullptr));
    }

    // The records or lines holding `text`.
    std::size_t count_of(const std::string& text) const {
        if (log.output_format() == korvane::logger::format::stored) {
            std::size_t found = 0;
            for (const log_message& m : log.log_messages()) {
                found += m.message.find(text) != std::string::npos ? 1 : 0;
            }
            return found;
        }
        const std::string lines = log.get_log();
        std::size_t found = 0;
        for (auto at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1)) {
            ++found;
        }
        return found;
    }

    std::ostringstream status;
    korvane::logger log;
};

class IteratorThreads : public IteratorTest {
  protected:
    // Replaces the document with one read from the text of a model.
    void read(const std::string& text) {
        document = std::make_unique<korvane::file>(text.data(), static_cast<int>(text.size()),
                                                   document_log.get());
        ASSERT_EQ(document->good(), file_open_status::opened);
    }

    // Every element of a walk of the document with that many threads.
    signatures walked(int threads, const geom::settings& s = {},
                      std::vector<geom::instance_filter> filters = {}) {
        const auto it = make_iterator(s, std::move(filters), "mesh", threads);
        const signatures found = signatures_of(walk(*it));
        EXPECT_FALSE(it->had_error_processing_elements()) << threads << " threads";
        return found;
    }

    // Walks of the document on 4, 2 and 8 threads compared with one on one
    // thread, which gives `elements` elements.
    void expect_threads_agree(const std::string& what, std::size_t elements,
                              const geom::settings& s = {},
                              const std::vector<geom::instance_filter>& filters = {}) {
        // Several threads first: they are the first to read the document
        // since it was made.
        std::vector<signatures> several;
        for (const int threads : {4, 2, 8}) several.push_back(walked(threads, s, filters));
        const signatures one = walked(1, s, filters);
        EXPECT_EQ(one.size(), elements) << what;
        for (const signatures& found : several) EXPECT_EQ(found, one) << what;
    }
};

using IteratorOnDatabase = IteratorThreads;

// -- the same elements on any number of threads ---------------------------------------

TEST_F(IteratorThreads, EveryThreadCountGivesTheElementsOfOneThread) {
    struct model_case {
        const char* what;
        std::function<void()> open_model;
        std::vector<geom::instance_filter> filters;
        std::size_t elements;
    };
    const prism_model prisms = make_prism_model(30);
    const model_case cases[] = {
        {"iterator.ifc", [&] { open("iterator.ifc"); }, {only(without_broken_mesh)}, 5},
        {"building.ifc", [&] { open("building.ifc"); }, {}, 6},
        {"30 prisms", [&] { read(prisms.text); }, {}, products_of(prisms)},
    };
    for (const model_case& k : cases) {
        k.open_model();
        expect_threads_agree(k.what, k.elements, {}, k.filters);
    }
}

TEST_F(IteratorThreads, MappingUpFrontMergesTheSameTasksOnAnyNumberOfThreads) {
    // The building: walls one and two share a cube that wall three maps
    // through collections of one child. The prisms: twelve representations
    // reuse the mesh of another. Merged, a product's element is made from
    // the shared shape (its representation id and unique id say so).
    prism_model prisms = make_prism_model(30);
    add_reuses(prisms, 12);
    struct model_case {
        const char* what;
        std::function<void()> open_model;
        std::size_t elements;
        const char* merged;
    };
    const model_case cases[] = {
        {"building.ifc", [&] { open("building.ifc"); }, 6, "Merged 6 tasks into 5 tasks"},
        {"30 prisms, 12 reused", [&] { read(prisms.text); }, products_of(prisms) + 12,
         "Merged 42 tasks into 30 tasks"},
    };
    geom::settings up_front;
    up_front.no_parallel_mapping = true;
    geom::settings merging = up_front;
    merging.permissive_shape_reuse = true;
    for (const model_case& k : cases) {
        k.open_model();
        expect_threads_agree(k.what, k.elements, up_front);
        log.get().clear();
        expect_threads_agree(k.what, k.elements, merging);
        // One notice per walk: 4, 2, 8 and 1 threads.
        const std::vector<std::string> notices = logged("SYS026");
        EXPECT_EQ(notices.size(), 4u) << k.what;
        for (const std::string& notice : notices) {
            EXPECT_NE(notice.find(k.merged), std::string::npos) << k.what << ": " << notice;
        }
    }
}

TEST_F(IteratorThreads, AWorkerIsOneKernelCloneAndNoMoreWorkersThanTasks) {
    const prism_model prisms = make_prism_model(12);
    read(prisms.text);
    struct clone_case {
        int threads;
        int clones;
    };
    for (const clone_case k : {clone_case{2, 2}, clone_case{8, 8}, clone_case{30, 12}}) {
        auto kernel = geom::kernels::construct(document.get(), "mesh", {}, log.get());
        const auto* mesh = dynamic_cast<const mesh_kernel*>(kernel.get());
        ASSERT_NE(mesh, nullptr);
        geom::iterator it(std::move(kernel), {}, document.get(), k.threads, log.get());
        EXPECT_EQ(mesh->clones(), 0) << "no clone before initialize";
        EXPECT_EQ(signatures_of(walk(it)).size(), products_of(prisms)) << k.threads;
        EXPECT_EQ(mesh->clones(), k.clones) << k.threads << " threads";
    }
}

TEST_F(IteratorThreads, ATasksElementsStayTogetherInTheOrderOfItsProducts) {
    const prism_model prisms = make_prism_model(24);
    read(prisms.text);
    const auto it = make_iterator({}, {}, "mesh", 4);
    const std::vector<int> ids = ids_of(walk(*it));
    // Position of each wall's task and its place among the task's walls.
    std::map<int, std::pair<std::size_t, std::size_t>> task_of;
    for (std::size_t t = 0; t < prisms.tasks.size(); ++t) {
        for (std::size_t w = 0; w < prisms.tasks[t].walls.size(); ++w) {
            task_of[prisms.tasks[t].walls[w]] = {t, w};
        }
    }
    ASSERT_EQ(ids.size(), task_of.size());
    std::set<std::size_t> tasks_seen;
    for (std::size_t i = 0; i < ids.size();) {
        const auto [task, first] = task_of.at(ids[i]);
        EXPECT_EQ(first, 0u) << "a task starts with its first product";
        EXPECT_TRUE(tasks_seen.insert(task).second) << "task " << task << " comes once";
        for (const int wall : prisms.tasks[task].walls) {
            ASSERT_LT(i, ids.size());
            EXPECT_EQ(ids[i++], wall) << "task " << task;
        }
    }
}

TEST_F(IteratorThreads, EachOutputKindIsHandedOutAsOnOneThread) {
    struct output_case {
        const char* what;
        boost::optional<geom::settings_detail::IteratorOutputOptions> output;
        std::function<bool(const geom::element&)> is_kind;
    };
    const output_case cases[] = {
        {"native", geom::settings_detail::NATIVE,
         [](const geom::element& e) { return dynamic_cast<const geom::native_element*>(&e); }},
        {"serialised", geom::settings_detail::SERIALIZED,
         [](const geom::element& e) { return dynamic_cast<const geom::serialized_element*>(&e); }},
    };
    for (const output_case& k : cases) {
        geom::settings s;
        s.iterator_output = k.output;
        const auto it = make_iterator(s, {only({50, 51, 52, 53})}, "mesh", 4);
        ASSERT_TRUE(it->initialize()) << k.what;
        std::multiset<int> ids;
        do {
            if (k.output == geom::settings_detail::NATIVE) {
                EXPECT_EQ(error_of<std::runtime_error>([&] { it->get_native(); }),
                          "native output is returned by get(); use get() instead");
            } else {
                EXPECT_TRUE(it->get_native()) << k.what;
            }
            const auto e = it->get();
            EXPECT_TRUE(k.is_kind(*e)) << k.what;
            ids.insert(e->id);
        } while (it->next());
        EXPECT_EQ(ids, (std::multiset<int>{50, 51, 52, 53})) << k.what;
    }
}

TEST_F(IteratorThreads, ExactBoundsAreThoseOfOneThread) {
    open("building.ifc");
    const auto one = make_iterator();
    ASSERT_TRUE(one->initialize());
    one->compute_bounds(true);
    const auto several = make_iterator({}, {}, "mesh", 4);
    ASSERT_TRUE(several->initialize());
    several->compute_bounds(true);
    EXPECT_TRUE(several->bounds_min().ccomponents().isApprox(one->bounds_min().ccomponents()));
    EXPECT_TRUE(several->bounds_max().ccomponents().isApprox(one->bounds_max().ccomponents()));
}

// -- documents as hosts make them ---------------------------------------------------------

TEST_F(IteratorThreads, ADocumentBuiltInMemory) {
    const prism_model prisms = make_prism_model(30);
    read(prisms.text);
    const std::unique_ptr<korvane::file> source = std::move(document);
    document = std::make_unique<korvane::file>(&source->schema(), filetype::step_physical_file, "",
                                               document_log.get());
    copy_model(*source, *document);
    // The parents are fetched on the host's thread while the workers read.
    geom::settings s;
    s.element_hierarchy = true;
    expect_threads_agree("built in memory", products_of(prisms), s);
}

TEST_F(IteratorThreads, ADocumentEditedAfterLoading) {
    const prism_model prisms = make_prism_model(30);
    read(prisms.text);
    const schema_definition& schema = document->schema();
    // A new wall on the second task's representation, an opening in the
    // first wall (found through the inverse index), and a wall moved to
    // another representation.
    express::base wall = document->create(schema.declaration_by_name("IfcWall"));
    wall.set_attribute_value("GlobalId", guid("0New", 1));
    wall.set_attribute_value("Name", std::string("New wall"));
    wall.set_attribute_value("Parent", at(11));
    wall.set_attribute_value("ObjectPlacement", at(10));
    wall.set_attribute_value("Representation", at(prisms.tasks[1].representation));
    express::base opening = document->create(schema.declaration_by_name("IfcOpeningElement"));
    opening.set_attribute_value("GlobalId", guid("0Opn", 1));
    opening.set_attribute_value("Representation", at(prisms.tasks[2].representation));
    opening.set_attribute_value("Host", at(prisms.tasks[0].walls[0]));
    at(prisms.tasks[5].walls[0])
        .set_attribute_value("Representation", at(prisms.tasks[4].representation));
    expect_threads_agree("edited", products_of(prisms) + 2);
}

TEST_F(IteratorThreads, ADocumentOpenedLazily) {
    const prism_model prisms = make_prism_model(30);
    temporary_directory folder;
    const std::string path = (folder / "prisms.ifc").string();
    std::ofstream(path) << prisms.text;
    document = std::make_unique<korvane::file>(uninitialized_tag{}, document_log.get());
    document->lazy_loading(true);
    ASSERT_TRUE(document->initialize(path, filetype::step_physical_file, true));
    expect_threads_agree("opened lazily", products_of(prisms));
}

TEST_F(IteratorOnDatabase, ADatabaseCopyOfAModel) {
    // The iterator model the fixture opened, copied into a database that is
    // then opened read-only.
    temporary_directory folder;
    const std::unique_ptr<korvane::file> source = std::move(document);
    {
        const auto filled =
            database_copy_of(*source, (folder / "model").string(), document_log.get());
    }
    document = std::make_unique<korvane::file>(
        (folder / "model").string(), filetype::database_directory, true, document_log.get());
    ASSERT_EQ(document->good(), file_open_status::opened);
    expect_threads_agree("a database copy", 5, {}, {only(without_broken_mesh)});
}

// -- failures -------------------------------------------------------------------------------

TEST_F(IteratorThreads, AFailingTaskIsLoggedWithItsInstanceAndTheWalkGoesOn) {
    // The walls' task fails at wall two with something that is no
    // std::exception, once wall one's element is made; the broken mesh
    // fails before its task has an item.
    geom::settings s;
    knobs::throw_parent_text_of(s) = 51;
    const auto it = make_iterator(s, {only({50, 51, 52, 53, 55})}, "mesh", 4);
    const std::vector<int> ids = ids_of(walk(*it));
    EXPECT_EQ(std::multiset<int>(ids.begin(), ids.end()), (std::multiset<int>{50, 53}))
        << "wall one, made before its task failed, and the column";
    EXPECT_TRUE(it->had_error_processing_elements());
    std::map<std::string, std::string> instance_by_code;
    for (const log_message& m : log.get().log_messages()) {
        if (std::string(m.code).rfind("GEO05", 0) == 0) instance_by_code[m.code] = m.instance;
    }
    EXPECT_EQ(logged("GEO052"),
              std::vector<std::string>{
                  "error GEO052: Exception 'Test mapping: a mesh face index is out of range' "
                  "occurred while iterator was creating a shape: "});
    EXPECT_EQ(logged("GEO053"), std::vector<std::string>{
                                    "error GEO053: Unknown exception occurred while iteartor was "
                                    "creating a shape: "});
    EXPECT_EQ(instance_by_code["GEO052"], "") << "the broken mesh's task has no item";
    EXPECT_EQ(instance_by_code["GEO053"].rfind("#21=", 0), 0u) << instance_by_code["GEO053"];
    EXPECT_TRUE(logged("GEO060").empty()) << "the walk's own failure codes are not used";
}

// Everything a serialised element tells the host, as one text: its
// product, parent, names, context, placement, representation id, the
// kernel's serialisation and the per-result styles.
std::string serialised_text(const geom::element& e) {
    const auto& serialised = dynamic_cast<const geom::serialized_element&>(e);
    std::ostringstream text;
    text << std::setprecision(17) << e.id << ' ' << e.parent_id << ' ' << e.name << ' ' << e.type
         << ' ' << e.guid << ' ' << e.context << ' ' << serialised.geometry->id() << '\n';
    if (e.transformation.matrix) text << e.transformation.matrix->ccomponents() << '\n';
    for (const double value : serialised.geometry->surface_styles()) text << value << ' ';
    for (const int id : serialised.geometry->surface_style_ids()) text << '#' << id << ' ';
    text << '\n' << serialised.geometry->brep_data();
    return text.str();
}

TEST_F(IteratorThreads, OneAndEightThreadsSerialiseTheSameElementsDespiteAFailingTaskAndCaching) {
    // Twelve more representations each reuse the mesh of a task, under a
    // wall of their own, so a kernel's cache is hit whenever its worker
    // converted that mesh before. Two tasks fail: the first (its looped
    // wall, a std::exception) and the third at its second wall (no
    // std::exception), once its first wall's element is made.
    prism_model prisms = make_prism_model(36, true);
    add_reuses(prisms, 12);
    read(prisms.text);
    geom::settings s;
    s.cache_shapes = true;
    s.iterator_output = geom::settings_detail::SERIALIZED;
    knobs::throw_parent_text_of(s) = prisms.tasks[2].walls[1];
    std::map<std::pair<int, std::string>, std::string> by_threads[2];
    const int thread_counts[2] = {1, 8};
    for (int k = 0; k < 2; ++k) {
        log.get().clear();
        const auto it = make_iterator(s, {}, "mesh", thread_counts[k]);
        for (const auto& e : walk(*it)) {
            const bool fresh =
                by_threads[k]
                    .emplace(std::make_pair(e->id, e->unique_id), serialised_text(*e))
                    .second;
            EXPECT_TRUE(fresh) << e->id << " comes once on " << thread_counts[k] << " threads";
        }
        EXPECT_TRUE(it->had_error_processing_elements()) << thread_counts[k] << " threads";
        // On several threads a mesh and its reuse may go to different
        // workers, so only one thread is sure to hit its cache.
        if (thread_counts[k] == 1) {
            EXPECT_FALSE(logged("SYS025").empty()) << "the cache is used";
        }
    }
    EXPECT_EQ(by_threads[0].size(), products_of(prisms) + 12 - prisms.tasks[0].walls.size() -
                                        (prisms.tasks[2].walls.size() - 1));
    EXPECT_EQ(by_threads[1], by_threads[0]);
}

TEST_F(IteratorThreads, ATaskFailingWithAStdExceptionCarriesItsRepresentation) {
    const prism_model prisms = make_prism_model(10, true);
    read(prisms.text);
    const auto it = make_iterator({}, {}, "mesh", 2);
    const std::vector<int> ids = ids_of(walk(*it));
    EXPECT_EQ(ids.size(), products_of(prisms) - prisms.tasks.front().walls.size())
        << "every task but the looped one";
    EXPECT_TRUE(it->had_error_processing_elements());
    std::vector<std::string> instances;
    for (const log_message& m : log.get().log_messages()) {
        if (std::string(m.code) == "GEO052") instances.push_back(m.instance);
    }
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(
        instances[0].rfind("#" + std::to_string(prisms.tasks.front().representation) + "=", 0), 0u)
        << instances[0];
}

TEST_F(IteratorThreads, ProgressReachesAHundredOnlyWhenEveryTaskYieldsElements) {
    struct progress_case {
        std::set<unsigned> products;
        int progress;
    };
    // The sphere's task (#54) yields nothing.
    for (const progress_case& k :
         {progress_case{{50, 51, 52, 53}, 100}, progress_case{{50, 53, 54}, 66}}) {
        const auto it = make_iterator({}, {only(k.products)}, "mesh", 4);
        walk(*it);
        EXPECT_EQ(it->progress(), k.progress) << k.products.size() << " products";
    }
}

TEST_F(IteratorThreads, AKernelThatCannotBeClonedEndsTheWalk) {
    geom::settings s;
    knobs::throw_clone(s) = true;
    const auto it = make_iterator(s, {}, "mesh", 4);
    EXPECT_FALSE(it->initialize());
    EXPECT_TRUE(it->had_error_processing_elements());
    EXPECT_EQ(logged("GEO060"),
              std::vector<std::string>{std::string("error GEO060: ") + knobs::clone_failure});
    EXPECT_EQ(error_of<std::runtime_error>([&] { it->next(); }), "No elements processed");
}

TEST_F(IteratorThreads, AScheduleFailureTheLoggerCannotTakeStillEndsTheWalk) {
    // The host's logger writes JSON lines to a stream that has failed, so
    // reporting the refused clone throws as well. Only errors are written:
    // everything before the walk gets through.
    std::ostringstream failed;
    failed.setstate(std::ios::badbit);
    korvane::logger host;
    host.output_format(korvane::logger::format::json);
    host.verbosity(korvane::logger::severity::error);
    host.set_output(static_cast<std::ostream*>(nullptr), &failed);
    geom::settings s;
    knobs::throw_clone(s) = true;
    geom::iterator it(geom::kernels::construct(document.get(), "mesh", s, host), s, document.get(),
                      2, host);
    // Returns at all: the walk used to wait for ever.
    EXPECT_FALSE(it.initialize());
    EXPECT_TRUE(it.had_error_processing_elements());
    EXPECT_EQ(error_of<std::runtime_error>([&] { it.next(); }), "No elements processed");
    EXPECT_ANY_THROW(host.error("GEO", 60, "the logger takes no report"));
}

// -- a host slower than the workers ---------------------------------------------------------

TEST_F(IteratorThreads, WorkersWaitForAHostThatTakesElementsButNotForOneWaitingForProgress) {
    // Far more elements than may wait for the host on two workers (512).
    const prism_model prisms = make_prism_model(1500);
    read(prisms.text);
    const signatures one = walked(1);
    for (const bool waits_for_progress : {false, true}) {
        const char* what = waits_for_progress ? "a host waiting for progress" : "a host taking";
        // The tasks begun so far: each has a mesh of its own.
        struct begun_tasks {
            std::mutex mutex;
            std::set<unsigned> meshes;
            std::size_t count() {
                const std::lock_guard<std::mutex> lock(mutex);
                return meshes.size();
            }
        };
        const auto begun = std::make_shared<begun_tasks>();
        mesh_kernel::options options;
        options.kinds = {tx::kinds::face, tx::kinds::shell, tx::kinds::solid, tx::kinds::loop,
                         tx::kinds::edge};
        options.before_convert = [begun](const tx::item& item) {
            const std::lock_guard<std::mutex> lock(begun->mutex);
            begun->meshes.insert(item.instance.id());
            return true;
        };
        geom::iterator it(
            std::make_unique<mesh_kernel>("mesh", geom::settings{}, log.get(), options), {},
            document.get(), 2, log.get());
        ASSERT_TRUE(it.initialize()) << what;
        if (waits_for_progress) {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (it.progress() < 100) {
                ASSERT_LT(std::chrono::steady_clock::now(), give_up) << what << ": progress stuck";
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        std::vector<std::unique_ptr<geom::element>> taken;
        std::size_t most_ahead = 0;
        do {
            taken.push_back(it.get());
            if (!waits_for_progress) {
                // Tasks begun past the elements taken: at most the 512 that may
                // wait, the last task's other elements, 16 finished tasks
                // waiting for an earlier one and the 2 running.
                const std::size_t begun_now = begun->count();
                most_ahead = std::max(most_ahead, begun_now - std::min(begun_now, taken.size()));
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        } while (it.next());
        EXPECT_EQ(signatures_of(taken), one) << what;
        EXPECT_LE(most_ahead, 512u + 2u + 16u + 2u) << what;
        EXPECT_FALSE(it.had_error_processing_elements()) << what;
    }
}

// -- the end of the walk, and destruction before it ---------------------------------------

TEST_F(IteratorThreads, TheEndGivesOneEmptyHandleTheTimingsAndThenExhaustion) {
    const auto it = make_iterator({}, {only({50, 51, 52, 53})}, "mesh", 4);
    ASSERT_TRUE(it->initialize());
    int elements = 1;
    while (it->next()) ++elements;
    EXPECT_EQ(elements, 4);
    EXPECT_EQ(logged("SYS028").size(), 3u);
    EXPECT_EQ(error_of<std::runtime_error>([&] { it->next(); }), "iterator is exhausted");
    EXPECT_EQ(error_of<std::runtime_error>([&] { it->get(); }), "iterator is exhausted");
}

TEST_F(IteratorThreads, DeferredProcessingStartsNoWorkers) {
    auto kernel = geom::kernels::construct(document.get(), "mesh", {}, log.get());
    const auto* mesh = dynamic_cast<const mesh_kernel*>(kernel.get());
    geom::settings s;
    s.defer_processing_first_element = true;
    geom::iterator prepared(std::move(kernel), s, document.get(), {only({50, 51, 52, 53})}, 4,
                            log.get());
    EXPECT_TRUE(prepared.initialize());
    EXPECT_EQ(prepared.get_task_products().size(), 2u);
    EXPECT_EQ(error_of<std::runtime_error>([&] { prepared.get(); }), "No elements processed");
    EXPECT_EQ(mesh->clones(), 0);
    EXPECT_EQ(prepared.progress(), 0);
}

// An iterator that tells the kit's kernel below when it is being
// destroyed: its own destructor runs just before the iterator's stops the
// scheduler.
class held_iterator : public geom::iterator {
  public:
    held_iterator(std::unique_ptr<geom::kernels::abstract_kernel>&& kernel, korvane::file* document,
                  korvane::logger& log, std::shared_ptr<std::atomic<bool>> destroying)
        : geom::iterator(std::move(kernel), {}, document, 2, log),
          destroying_(std::move(destroying)) {}
    ~held_iterator() { destroying_->store(true); }

  private:
    std::shared_ptr<std::atomic<bool>> destroying_;
};

// The kit's kernel in this process. With `hold`, its conversions of every
// item but those of `free_mesh` wait, once they started, until the
// iterator is being destroyed, so that the destructor meets them running.
std::unique_ptr<mesh_kernel> held_kernel(korvane::logger& log, int free_mesh, bool hold,
                                         std::shared_ptr<std::atomic<bool>> destroying) {
    mesh_kernel::options options;
    options.kinds = {tx::kinds::face, tx::kinds::shell, tx::kinds::solid, tx::kinds::loop,
                     tx::kinds::edge};
    options.before_convert = [=](const tx::item& item) {
        if (!hold || static_cast<int>(item.instance.id()) == free_mesh) return true;
        while (!destroying->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Margin for the destructor, which stops the scheduler as it begins;
        // generous, as a loaded machine may pause the destroying thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return true;
    };
    return std::make_unique<mesh_kernel>("mesh", geom::settings{}, log, options);
}

TEST_F(IteratorThreads, DestructionMidWalkCollectsTheRunningTasksAndMergesTheirLogs) {
    const prism_model prisms = make_prism_model(24);
    read(prisms.text);
    std::map<int, std::size_t> walls_by_mesh;
    for (const auto& task : prisms.tasks) walls_by_mesh[task.mesh] = task.walls.size();
    struct destruction_case {
        const char* what;
        korvane::logger::format format;
        bool mid_walk;
    };
    const destruction_case cases[] = {
        {"stored records, mid-walk", korvane::logger::format::stored, true},
        {"text, mid-walk", korvane::logger::format::text, true},
        {"stored records, to the end", korvane::logger::format::stored, false},
        {"text, to the end", korvane::logger::format::text, false},
    };
    for (const destruction_case& k : cases) {
        const long meshes_before = mesh_shape::live_count();
        host_log host(k.format);
        const auto destroying = std::make_shared<std::atomic<bool>>(false);
        std::unique_ptr<mesh_kernel> kernel =
            held_kernel(host.log, prisms.tasks.front().mesh, k.mid_walk, destroying);
        // A clone shares the kernel's records and outlives the iterator.
        const std::unique_ptr<geom::kernels::abstract_kernel> witness(kernel->clone(host.log));
        auto it = std::make_unique<held_iterator>(std::move(kernel), document.get(), host.log,
                                                  destroying);
        ASSERT_TRUE(it->initialize()) << k.what;
        if (k.mid_walk) {
            EXPECT_EQ(it->get()->id, prisms.tasks.front().walls.front()) << k.what;
        } else {
            while (it->next()) {
            }
        }
        it.reset();

        const auto& calls = dynamic_cast<const mesh_kernel&>(*witness).calls();
        std::size_t products_begun = 0;
        for (const auto& call : calls) {
            products_begun += walls_by_mesh.at(static_cast<int>(call.item->instance.id()));
        }
        if (k.mid_walk) {
            EXPECT_LE(calls.size(), 3u) << k.what << ": the two running tasks, at most one more";
            EXPECT_EQ(host.status.str(), "") << k.what;
        } else {
            EXPECT_EQ(calls.size(), prisms.tasks.size()) << k.what;
            EXPECT_EQ(host.status.str(), "\rDone creating geometry (" +
                                             std::to_string(products_of(prisms)) + " objects)" +
                                             std::string(8, '\t') + "\n")
                << k.what;
        }
        // Each product logs its beginning on its worker's logger.
        EXPECT_EQ(host.count_of("Begin processing"), products_begun) << k.what;
        EXPECT_EQ(mesh_shape::live_count(), meshes_before) << k.what << ": nothing is left";
    }
}

}  // namespace
}  // namespace korvane::test
