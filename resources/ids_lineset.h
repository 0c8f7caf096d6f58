// Resource ids of the line settings (lineset).
#pragma once
