-- Ardour, headless on its dummy backend: a session with one stereo bus that
-- plays noise (the bundled noise generator) through Caverla (VST3), exported
-- to WAV, saved, closed and loaded again. Prints "CHECK <name> <value>" lines
-- for scripts/host-check. Arguments: session folder, export folder.
local dir, out = arg[1], arg[2]
local name = "caverla-check"

local function check (what, value) print ("CHECK " .. what .. " " .. tostring (value)) end

local function measure (path)
	local f = io.open (path, "rb")
	if not f then return nil end
	local data = f:read ("a")
	f:close ()
	local pos, fmt, channels, bits = 13, nil, 0, 0
	local body
	while pos + 8 <= #data do
		local tag = data:sub (pos, pos + 3)
		local len = string.unpack ("<I4", data, pos + 4)
		if tag == "fmt " then
			fmt, channels = string.unpack ("<I2I2", data, pos + 8)
			bits = string.unpack ("<I2", data, pos + 22)
		elseif tag == "data" then
			body = data:sub (pos + 8, pos + 7 + len)
		end
		pos = pos + 8 + len + (len % 2)
	end
	if not body then return nil end
	local width = bits // 8
	local frames = #body // (width * channels)
	local peak = 0
	for i = 0, frames * channels - 1 do
		local at = i * width + 1
		local v
		if fmt == 3 then v = string.unpack ("<f", body, at)
		elseif bits == 16 then v = string.unpack ("<i2", body, at) / 32768
		elseif bits == 24 then v = string.unpack ("<i3", body, at) / 8388608
		else v = string.unpack ("<i4", body, at) / 2147483648 end
		local a = math.abs (v)
		if a > peak then peak = a end
	end
	return peak, frames
end

-- Every reference the script holds into a session (routes, processors, the
-- exporter) is made inside a block and collected before that session is
-- closed: a route still referenced after close_session () keeps its process
-- graph alive and connected to the engine, which then reads and locks the
-- deleted session when the next one starts (and so corrupts the heap).
local function release ()
	collectgarbage ()
	collectgarbage ()
end

local function export (session, file)
	local e = session:simple_export ()
	e:set_name (file)
	e:set_folder (out)
	e:set_range (0, 4 * 48000)
	e:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348")
	return e:run_export ()
end

AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (dir, name, 48000)
if not s then check ("session", "not-created"); os.exit (1) end
check ("session", "created")

do
	local buses = s:new_audio_route (2, 2, nil, 1, "Space", ARDOUR.PresentationInfo.Flag.AudioBus, ARDOUR.PresentationInfo.max_order)
	local bus = buses:front ()
	local noise = ARDOUR.LuaAPI.new_luaproc (s, "ACE Noise")
	if noise:isnil () then check ("noise", "missing"); os.exit (1) end
	bus:add_processor_by_index (noise, 0, nil, true)
	local reverb = ARDOUR.LuaAPI.new_plugin (s, "Caverla", ARDOUR.PluginType.VST3, "")
	if reverb:isnil () then check ("effect", "missing"); os.exit (1) end
	bus:add_processor_by_index (reverb, 1, nil, true)
	local fx = bus:nth_plugin (1)
	check ("effect", fx:isnil () and "missing" or fx:display_name ())
	-- "Master" (the first parameter) moved, to see it come back with the session.
	ARDOUR.LuaAPI.set_processor_param (fx, 0, -6)
	check ("master-set", string.format ("%.1f", ARDOUR.LuaAPI.get_processor_param (fx, 0)))
end
release ()

check ("export-ok", export (s, "caverla"))
release ()
local peak, frames = measure (out .. "/caverla.wav")
check ("export-frames", frames)
check ("export-peak", peak and string.format ("%.4f", peak) or "none")

s:save_state ("", false, false, false, false, false)
check ("saved", "yes")
s = nil
close_session ()

local again = load_session (dir, name)
if not again then check ("reloaded", "no"); os.exit (1) end
do
	for r in again:get_routes ():iter () do
		if r:name () == "Space" then
			local p = r:nth_plugin (1)
			check ("reloaded-effect", p:isnil () and "missing" or p:display_name ())
			if not p:isnil () then check ("master-reloaded", string.format ("%.1f", ARDOUR.LuaAPI.get_processor_param (p, 0))) end
		end
	end
end
release ()
check ("reexport-ok", export (again, "caverla-reloaded"))
release ()
local peak2 = measure (out .. "/caverla-reloaded.wav")
check ("reexport-peak", peak2 and string.format ("%.4f", peak2) or "none")
-- Closed before the exit, so no engine thread runs while the libraries end.
again = nil
close_session ()
check ("closed", "yes")
os.exit (0)
