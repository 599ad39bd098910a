#!/usr/bin/env bash
# The thread sanitizer lane, in build-tsan/: clang with ThreadSanitizer,
# without the IFC schema plugins. Builds the library, the test plugins and
# the test programs that run threads, and runs their concurrent tests:
# database documents on several threads, the id-list merge operator under
# four writers, identities, GlobalIds, the logger, the schema registry and
# the first use of the header-section schema from several threads; the
# default-style table and geometry representations read from several
# threads, and hybrid kernels constructed on several threads. RocksDB is
# not instrumented: the suppressions in tests/tsan_suppressions.txt say why.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_packages.sh clang libclang-rt-14-dev

# KORVANE_JOBS caps the parallel jobs (default: every core).
jobs="${KORVANE_JOBS:-$(nproc)}"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVANE_SANITIZE=thread -DKORVANE_TEST_IFC_SCHEMAS=""
cmake --build build-tsan --parallel "$jobs" --target \
  parse_database_test_database_threads parse_database_test_id_list_merge_operator \
  parse_model_test_instance_data parse_model_test_global_id parse_model_test_logger \
  parse_model_test_schema_plugins parse_model_test_schema_definition \
  parse_model_test_header_section_threads parse_document_test_concurrent_reads \
  geometry_conversion_test_default_styles geometry_conversion_test_representation_threads \
  geometry_conversion_test_hybrid_threads geometry_conversion_test_iterator_threads \
  geometry_conversion_test_iterator_workers

# halt_on_error: a race fails the test that shows it.
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan_suppressions.txt halt_on_error=1 second_deadlock_stack=1"
ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" -R \
  '^(parse_(database\.DatabaseThreads\.|database\.IdListMergeOperator\.MergesFromFourThreads|model\.InstanceData\.IdentitiesStayUniqueAcrossThreads|model\.GlobalId\.ThreadsMakingIdsAtOnce|model\.Logger\.(Concurrent|CrossedAppends|RootIsOneLogger)|model\.SchemaPlugins\.TwoThreads|model\.SchemaDefinition\.LookUpsFromSeveralThreads|model\.HeaderSectionThreads\.|document\.ConcurrentReads\.)|geometry_conversion\.(DefaultStyleThreads|RepresentationThreads|HybridConstructionThreads|IteratorThreads|IteratorWorkerThreads)\.)'
