// The target that compiles the precompiled header every GoogleTest executable reuses
// (rvx_test_pch in the top CMakeLists.txt); it has no code of its own.
