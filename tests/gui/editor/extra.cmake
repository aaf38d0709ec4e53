# The profile page tests write matching profiles with the noise tests'
# fixtures (EXIF blocks of a made-up camera).
foreach(t profile_page_autoprofile profile_page_files profile_side_panels)
  if(TARGET ${t} AND TARGET dovrin_test_support_noise)
    target_link_libraries(${t} PRIVATE dovrin_test_support_noise)
  endif()
endforeach()
