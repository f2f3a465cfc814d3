# Forms, field editor, screen frame and help viewer, on the window layer and keyboard.
add_library(forms form.cpp field.cpp frame.cpp help.cpp)
target_link_libraries(forms PUBLIC screen common)
rvx_public_headers(forms field.h field_table.h form.h frame.h help.h)

rvx_test(forms_test form_test.cpp field_test.cpp frame_test.cpp help_test.cpp
         LIBS forms screen_headless)

rvx_fuzzer(forms_fuzz forms_fuzz.cpp LIBS forms screen_headless test_support MAX_LEN 8192)
