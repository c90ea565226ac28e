# Sourced by the commands that run in a Wine session (tools/wine-session.sh)
# and name files to a Windows program.

# The Windows name of a file, through Wine's Z: drive for the root.
wine_path() {   # wine_path FILE
    local p
    p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    echo "Z:${p//\//\\}"
}
