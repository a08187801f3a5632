# Build options: where the program's service lives, where its web UI comes from, and test hooks.
set(LUMENO_API_BASE_URL "http://127.0.0.1:3000/v1" CACHE STRING "Service REST API base URL (ends in /v1)")
set(LUMENO_WEB_ORIGIN "http://127.0.0.1:3000" CACHE STRING "Origin of the service's web site")
set(LUMENO_UPDATE_ENDPOINT "https://updates.lumeno.invalid/latest/latest.json" CACHE STRING "Release document URL")
set(LUMENO_UPDATE_PUBKEY "" CACHE STRING "Update signing key: base64 of the two-line minisign public key file")
set(LUMENO_WEB_DIST "${CMAKE_SOURCE_DIR}/web/dist" CACHE PATH "Built web UI that is embedded into the program")
option(LUMENO_DEV_SERVER "Load the web UI from the development server on port 1420 instead of the embedded table" OFF)
option(LUMENO_AUTOMATION "Test-only: accept --automation and let WebKitWebDriver drive the program" OFF)
option(LUMENO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(LUMENO_DESKTOP "Build the GTK desktop program (off for engine-only builds)" ON)

if(CMAKE_BUILD_TYPE STREQUAL "Release" AND (LUMENO_DEV_SERVER OR LUMENO_AUTOMATION))
  message(FATAL_ERROR "A release build never loads the development server and never accepts automation")
endif()
