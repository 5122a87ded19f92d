# The 0.1.2 release commit. Upstream's Visual Studio project (libserialport.vcxproj) builds
# serialport.c, timing.c and windows.c into a DLL with LIBSERIALPORT_MSBUILD, which makes the
# header export; users of the header import. The same, through CMake, so that vcpkg can drive it.
vcpkg_from_git(
  OUT_SOURCE_PATH SOURCE_PATH
  URL https://github.com/sigrokproject/libserialport
  REF 21b3dfe5f68c205be4086469335fd2fc2ce11ed2
)
file(COPY "${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt" DESTINATION "${SOURCE_PATH}")
vcpkg_cmake_configure(SOURCE_PATH "${SOURCE_PATH}")
vcpkg_cmake_install()
vcpkg_fixup_pkgconfig()
file(REMOVE_RECURSE "${CURRENT_PACKAGES_DIR}/debug/include")
vcpkg_install_copyright(FILE_LIST "${SOURCE_PATH}/COPYING")
