# The page tests make JPEG files with EXIF blocks with the image-file
# fixtures of the engine tests.
foreach(page_test input_page_open input_page_paste_close)
  if(TARGET ${page_test} AND TARGET dovrin_test_support_core)
    target_link_libraries(${page_test} PRIVATE dovrin_test_support_core)
  endif()
endforeach()
