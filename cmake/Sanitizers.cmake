# ASan+UBSan for every target when LUMENO_SANITIZE is on; any report aborts the test.
if(LUMENO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
