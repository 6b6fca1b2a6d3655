# Reading and writing the plug-in's document inside an Ardour session's VST3 state chunk.
chunk_of() { sed -n 's|.*<chunk>\(.*\)</chunk>.*|\1|p' "$1" | head -n 1; }
document_of() { chunk_of "$1" | base64 -d | grep -ao '{"version".*' | sed 's/}[^}]*$/}/' ; }
le64() { local v=$1 i; for i in 0 1 2 3 4 5 6 7; do printf "\\x$(printf %02x $(( (v >> (8 * i)) & 255 )))"; done; }
le32() { local v=$1 i; for i in 0 1 2 3; do printf "\\x$(printf %02x $(( (v >> (8 * i)) & 255 )))"; done; }
# set_document SESSION_FILE JSON: the VST3 preset layout is header (40 bytes), offset of the chunk
# list (8), the component's bytes (our document, then JUCE's private data), then the list.
set_document() {
    local file=$1 json=$2 tmp; tmp=$(mktemp -d)
    chunk_of "$file" | base64 -d > "$tmp/old"
    local list; list=$(od -An -t u8 -j 40 -N 8 "$tmp/old" | tr -d ' ')
    local private; private=$(grep -obUa JUCEPrivateData "$tmp/old" | head -n 1 | cut -d: -f1)
    private=$((private - 8))
    local plen=$((list - private)) n=${#json}
    { head -c 40 "$tmp/old"; le64 $((48 + n + plen)); printf '%s' "$json"; tail -c +$((private + 1)) "$tmp/old" | head -c "$plen"
      printf 'List'; le32 1; printf 'Comp'; le64 48; le64 $((n + plen)); } > "$tmp/new"
    local b64; b64=$(base64 -w0 "$tmp/new")
    sed -i "s|<chunk>.*</chunk>|<chunk>$b64</chunk>|" "$file"
    rm -rf "$tmp"
}
