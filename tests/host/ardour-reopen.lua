local dir, name = arg[1], "quendrix"
assert (AudioEngine:set_backend ("None (Dummy)", "", ""))
AudioEngine:set_device_name ("Sine Wave")
AudioEngine:start (false)
local s = load_session (dir, name)
assert (s, "session not loaded")
local track = s:route_by_name ("Analyse")
assert (not track:isnil (), "track missing")
local found = false
local i = 0
while true do
  local p = track:nth_plugin (i)
  if p:isnil () then break end
  if p:display_name () == "Quendrix" then found = true end
  i = i + 1
end
assert (found, "Quendrix not restored")
print ("restored Quendrix")
close_session ()
