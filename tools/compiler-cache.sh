# Sourced by the build scripts, with $top set to the sources' folder. When
# ccache is installed, fills `compiler_cache` with the CMake options that
# compile through it, so that a build of sources compiled before, in this
# folder or in another clone, takes its objects from the cache. Paths below
# the sources are hashed relative to them, and the compile's folder not at
# all, so that clones in other folders share the cache. Settings already in
# the environment (CCACHE_DIR, CCACHE_BASEDIR, ...) are kept. Options given on
# the command line after these win over them.
compiler_cache=()
if command -v ccache >/dev/null 2>&1; then
    compiler_cache_launcher="env;CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top};CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1};ccache"
    compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER="$compiler_cache_launcher"
                    -DCMAKE_CXX_COMPILER_LAUNCHER="$compiler_cache_launcher")
fi
