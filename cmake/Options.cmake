# Compile policy shared by every target of the project.
add_library(telvoro_options INTERFACE)
target_compile_features(telvoro_options INTERFACE cxx_std_20)
target_compile_options(telvoro_options INTERFACE
  -Wall -Wextra -pedantic-errors -Wold-style-cast -Wnon-virtual-dtor)
if(TELVORO_WERROR)
  target_compile_options(telvoro_options INTERFACE -Werror)
endif()
target_compile_definitions(telvoro_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  TELVORO_VERSION_TEXT="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
if(TELVORO_SANITIZE)
  target_compile_options(telvoro_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(telvoro_options INTERFACE -fsanitize=address,undefined)
endif()
if(TELVORO_TSAN)
  target_compile_options(telvoro_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(telvoro_options INTERFACE -fsanitize=thread)
endif()
