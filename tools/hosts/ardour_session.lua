-- Ardour, headless on its dummy backend: a session with one MIDI track
-- playing Tonewright (VST3), fed by the note feeder, exported to WAV, saved,
-- closed and loaded again. Prints "CHECK <name> <value>" lines for the caller.
-- Arguments: session folder, export folder.
local dir, out = arg[1], arg[2]
local name = "tonewright-check"

local function check (what, value) print ("CHECK " .. what .. " " .. tostring (value)) end

-- Peak and RMS of a 16/24/32-bit PCM or 32-bit float WAV file, and its frames.
local function measure (path)
	local f = io.open (path, "rb")
	if not f then return nil end
	local data = f:read ("a")
	f:close ()
	local pos, fmt, channels, bits, frames_bytes = 13, nil, 0, 0, nil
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
	local peak, sum = 0, 0
	for i = 0, frames * channels - 1 do
		local at = i * width + 1
		local v
		if fmt == 3 then v = string.unpack ("<f", body, at)
		elseif bits == 16 then v = string.unpack ("<i2", body, at) / 32768
		elseif bits == 24 then v = string.unpack ("<i3", body, at) / 8388608
		else v = string.unpack ("<i4", body, at) / 2147483648 end
		local a = math.abs (v)
		if a > peak then peak = a end
		sum = sum + v * v
	end
	return peak, math.sqrt (sum / math.max (1, frames * channels)), frames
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

-- Four seconds from the start, through the export machinery (freewheeling).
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
	local pi = ARDOUR.LuaAPI.new_plugin_info ("Tonewright", ARDOUR.PluginType.VST3)
	if pi:isnil () then check ("plugin-info", "missing"); os.exit (1) end
	local tracks = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
		true, pi, nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	local track = tracks:front ()
	local feeder = ARDOUR.LuaAPI.new_luaproc (s, "Tramsel Note Feeder")
	if feeder:isnil () then check ("feeder", "missing"); os.exit (1) end
	track:add_processor_by_index (feeder, 0, nil, true)
	local synth = track:nth_plugin (1)
	check ("instrument", synth:isnil () and "missing" or synth:display_name ())
	-- "patchLevel" (the second parameter) moved, to see it come back with the session.
	ARDOUR.LuaAPI.set_processor_param (synth, 1, 40)
	check ("patch-level-set", string.format ("%.1f", ARDOUR.LuaAPI.get_processor_param (synth, 1)))
end
release ()

local started = os.clock ()
check ("export-ok", export (s, "tonewright"))
release ()
check ("export-seconds", string.format ("%.2f", os.clock () - started))
local peak, rms, frames = measure (out .. "/tonewright.wav")
check ("export-frames", frames)
check ("export-peak", peak and string.format ("%.4f", peak) or "none")
check ("export-rms", rms and string.format ("%.4f", rms) or "none")

s:save_state ("", false, false, false, false, false)
check ("saved", "yes")
s = nil
close_session ()

local again = load_session (dir, name)
if not again then check ("reloaded", "no"); os.exit (1) end
do
	local found = "missing"
	for r in again:get_routes ():iter () do
		if r:name () == "Synth" then
			local p = r:nth_plugin (1)
			if not p:isnil () then
				found = p:display_name ()
				check ("patch-level-reloaded", string.format ("%.1f", ARDOUR.LuaAPI.get_processor_param (p, 1)))
			end
		end
	end
	check ("reloaded-instrument", found)
end
release ()
check ("reexport-ok", export (again, "tonewright-reloaded"))
release ()
local peak2, rms2 = measure (out .. "/tonewright-reloaded.wav")
check ("reexport-peak", peak2 and string.format ("%.4f", peak2) or "none")
check ("reexport-rms", rms2 and string.format ("%.4f", rms2) or "none")
-- Closed before the exit, so no engine thread runs while the libraries end.
again = nil
close_session ()
check ("closed", "yes")
os.exit (0)
