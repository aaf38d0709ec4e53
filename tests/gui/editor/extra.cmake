# The profile page tests write matching profiles with the noise tests'
# fixtures (EXIF blocks of a made-up camera).
foreach(t profile_page_autoprofile profile_page_files profile_side_panels)
  if(TARGET ${t} AND TARGET dovrin_test_support_noise)
    dovrin_gui_test_link(${t} dovrin_test_support_noise)
  endif()
endforeach()

# The page tests make JPEG files with EXIF blocks with the image-file
# fixtures of the engine tests.
foreach(page_test input_page_open input_page_paste_close)
  if(TARGET ${page_test} AND TARGET dovrin_test_support_core)
    dovrin_gui_test_link(${page_test} dovrin_test_support_core)
  endif()
endforeach()
