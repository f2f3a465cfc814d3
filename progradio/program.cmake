# The programming program on top of the builder library.
add_library(progradio_run run.cpp options.cpp fleet.cpp)
target_link_libraries(progradio_run PUBLIC progradio_steps progradio_image link screen common)
rvx_public_headers(progradio_run run.h options.h fleet.h progradio_test_support.h)

add_executable(progradio main.cpp)
target_link_libraries(progradio PRIVATE progradio_run)
target_link_libraries(progradio PRIVATE screen_terminal)

rvx_test(progradio_run_test run_test.cpp options_test.cpp fleet_test.cpp LIBS progradio_run screen_headless
         sim_core personality_fixture fake_clock link_memory_line LABELS threads
         UNPRIVILEGED ProgradioRun.ReadOnlyPersonalityIsRefusedBeforeThePortOpens
                      ProgradioFleet.ABackupDirectoryThatCannotTakeTheBackupsIsRefusedFirst)
target_compile_definitions(progradio_run_test PRIVATE RVX_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
