# The JUCE-free part of plugin/: the live analyser and its helpers, and the saved-state document
# with its JSON library, built as the static library lyr_live so the tests and benchmarks can use
# them without JUCE. The plug-in links it and leaves these sources out of its own glob.
set(QUENDRIX_LIVE_SOURCES
    ${PROJECT_SOURCE_DIR}/plugin/AudioRing.cpp
    ${PROJECT_SOURCE_DIR}/plugin/FileAnalysis.cpp
    ${PROJECT_SOURCE_DIR}/plugin/Json.cpp
    ${PROJECT_SOURCE_DIR}/plugin/LiveAnalyzer.cpp
    ${PROJECT_SOURCE_DIR}/plugin/LiveEngine.cpp
    ${PROJECT_SOURCE_DIR}/plugin/PluginState.cpp
    ${PROJECT_SOURCE_DIR}/plugin/ResultState.cpp
    ${PROJECT_SOURCE_DIR}/plugin/SnapshotSchedule.cpp
    ${PROJECT_SOURCE_DIR}/plugin/ThreadPriority.cpp)

add_library(lyr_live STATIC ${QUENDRIX_LIVE_SOURCES})
target_include_directories(lyr_live PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lyr_live PUBLIC lyr Threads::Threads)
quendrix_warnings(lyr_live)
quendrix_sanitize(lyr_live)
