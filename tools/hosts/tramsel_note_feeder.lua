ardour {
	["type"]    = "dsp",
	name        = "Tramsel Note Feeder",
	category    = "Utility",
	license     = "MIT",
	author      = "Tramsel",
	description = [[Plays a fixed phrase of notes into the instrument after it: a note every half second, held for 0.3 s, for the host checks.]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

local rate = 48000
local position = 0
local notes = { 48, 55, 60, 64, 67, 72, 76, 79 }

function dsp_init (sample_rate)
	rate = sample_rate
	position = 0
end

function dsp_run (_, _, n_samples)
	local count = 1
	local function tx (time, data)
		midiout[count] = { time = time, data = data }
		count = count + 1
	end
	local step = math.floor (rate / 2)
	local hold = math.floor (rate * 0.3)
	for i = 1, n_samples do
		local t = position + i - 1
		local k = t % step
		local n = notes[(math.floor (t / step) % #notes) + 1]
		if k == 0 then tx (i, { 0x90, n, 100 }) end
		if k == hold then tx (i, { 0x80, n, 0 }) end
	end
	position = position + n_samples
end
