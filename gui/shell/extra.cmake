# Build steps of the application shell: the English translation (block 4 of
# the built-in resources) and the resources folder beside the program's
# folder (<build>/gui/share/dovrin: ReadMe.txt, WhatsNew.txt, the default
# presets and the user guide Dovrin.pdf).
# lrelease comes from qt6-l10n-tools (its CMake package needs more than we use).
find_program(DOVRIN_LRELEASE NAMES lrelease lrelease-qt6
  HINTS /usr/lib/qt6/bin /usr/lib/qt6/libexec "${QT6_INSTALL_PREFIX}/bin" REQUIRED)

set(dv_shell_dir ${CMAKE_CURRENT_SOURCE_DIR}/shell)
set(dv_shell_bin ${CMAKE_CURRENT_BINARY_DIR}/shell)
file(MAKE_DIRECTORY ${dv_shell_bin})

# Translation: lrelease, then rcc into its own resource block.
set(DV_EN_QM ${dv_shell_bin}/dv_en.qm)
add_custom_command(OUTPUT ${DV_EN_QM}
  COMMAND ${DOVRIN_LRELEASE} -silent ${dv_shell_dir}/translations/dv_en.ts -qm ${DV_EN_QM}
  DEPENDS ${dv_shell_dir}/translations/dv_en.ts
  COMMENT "Building the English translation")
configure_file(${dv_shell_dir}/translations/dv_translations.qrc.in ${dv_shell_bin}/dv_translations.qrc @ONLY)
add_custom_command(OUTPUT ${dv_shell_bin}/qrc_dv_translations.cpp
  COMMAND Qt6::rcc --name dv_translations --no-compress ${dv_shell_bin}/dv_translations.qrc
          -o ${dv_shell_bin}/qrc_dv_translations.cpp
  DEPENDS ${DV_EN_QM} ${dv_shell_bin}/dv_translations.qrc)
set_source_files_properties(${dv_shell_bin}/qrc_dv_translations.cpp PROPERTIES SKIP_AUTOGEN ON GENERATED ON)
target_sources(dovrin_gui PRIVATE ${dv_shell_bin}/qrc_dv_translations.cpp)

# The resources folder, laid out in the build tree as it is installed:
# <build>/gui/bin/Dovrin finds <build>/gui/share/dovrin as <prefix>/bin/Dovrin
# finds <prefix>/share/dovrin.
set(DOVRIN_RESOURCES_DIR ${CMAKE_CURRENT_BINARY_DIR}/share/dovrin)

# The default presets are kept in the repository as the output of the
# engine's own preset writer (WriteDefaultPresets); a test writes them again
# and compares the bytes.
add_executable(WriteDefaultPresets ${dv_shell_dir}/build-tools/WriteDefaultPresets.cpp)
target_link_libraries(WriteDefaultPresets PRIVATE dovrin_engine)
file(GLOB dv_default_presets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/presets/*.dfp)
set(dv_built_presets)
foreach(preset ${dv_default_presets})
  get_filename_component(name ${preset} NAME)
  add_custom_command(OUTPUT "${DOVRIN_RESOURCES_DIR}/Presets/${name}"
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOVRIN_RESOURCES_DIR}/Presets
    COMMAND ${CMAKE_COMMAND} -E copy "${preset}" "${DOVRIN_RESOURCES_DIR}/Presets/${name}"
    DEPENDS "${preset}")
  list(APPEND dv_built_presets "${DOVRIN_RESOURCES_DIR}/Presets/${name}")
endforeach()

# The user guide: the generator runs at build time, so it is built without
# sanitizers (it links nothing but Qt).
add_executable(MakeHelpPdf ${dv_shell_dir}/build-tools/MakeHelpPdf.cpp)
target_link_libraries(MakeHelpPdf PRIVATE Qt6::Gui)
target_compile_options(MakeHelpPdf PRIVATE -fno-sanitize=all)
target_link_options(MakeHelpPdf PRIVATE -fno-sanitize=all)
set_target_properties(MakeHelpPdf PROPERTIES AUTOMOC OFF AUTORCC OFF)
add_custom_command(OUTPUT ${DOVRIN_RESOURCES_DIR}/Dovrin.pdf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DOVRIN_RESOURCES_DIR}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:MakeHelpPdf>
          ${CMAKE_SOURCE_DIR}/resources/help/Dovrin.html ${DOVRIN_RESOURCES_DIR}/Dovrin.pdf
  DEPENDS MakeHelpPdf ${CMAKE_SOURCE_DIR}/resources/help/Dovrin.html
  COMMENT "Rendering the user guide")

add_custom_command(OUTPUT ${DOVRIN_RESOURCES_DIR}/ReadMe.txt ${DOVRIN_RESOURCES_DIR}/WhatsNew.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DOVRIN_RESOURCES_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/help/ReadMe.txt
          ${CMAKE_SOURCE_DIR}/resources/help/WhatsNew.txt ${DOVRIN_RESOURCES_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/help/ReadMe.txt ${CMAKE_SOURCE_DIR}/resources/help/WhatsNew.txt)

add_custom_target(DovrinResources ALL DEPENDS
  ${dv_built_presets} ${DOVRIN_RESOURCES_DIR}/Dovrin.pdf
  ${DOVRIN_RESOURCES_DIR}/ReadMe.txt ${DOVRIN_RESOURCES_DIR}/WhatsNew.txt)
add_dependencies(dovrin_gui DovrinResources)

# Installed in the same shape: <prefix>/bin/Dovrin and <prefix>/share/dovrin.
install(DIRECTORY ${DOVRIN_RESOURCES_DIR}/ DESTINATION share/dovrin)
