-- The sample game's entry module, the version the sample release brings.
-- The launcher calls start() once, after the code archives are loaded.
local banner = require("sample.banner")

local GameClient = {}
GameClient.VERSION = "1.1"

function GameClient.start()
  -- print is silenced once the build settings load, so the line goes straight out.
  io.write(banner.started("Sample game", GameClient.VERSION), "\n")
  io.flush()
  -- A real game would replace the loading scene here; the sample ends the process.
  update.exit()
end

return GameClient
