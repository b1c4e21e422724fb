// The container filled from JScript arrays, which JScript passes as objects with a length and
// indexed members, and the measures that return their result (JScript has no in-out parameters).
var ts = new ActiveXObject("TSStore.Container");
var times = [0, 1, 2, 3];
ts.SetTimeAxis(times, 0);
WScript.Echo("observed at " + ts.AddItem("observed", [1, 3, 2, 1], 2));
WScript.Echo("simulated at " + ts.AddItem("simulated", [1, 1, 3, 1], 2));

var o = new ActiveXObject("Rivurorudo.oskelan");
o.TSObject = ts;
o.indexOfObservedTSItem = "observed";
o.indexOfSimulatedTSItem = 2;
WScript.Echo("efficiency " + o.CoefficientOfEfficiency());
WScript.Echo("determination " + o.CoefficientOfDetermination());
WScript.Echo("volume " + o.FitMeasureForVolume());
WScript.Echo("timeToCentroid " + o.FitMeasureForTimeToCentroid());

// A hole, undefined and null are missing values; so are the unset members of a sparse array.
WScript.Echo("gaps at " + ts.AddItem("gaps", [1, , undefined, null], 2));
var sparse = [];
sparse[3] = 1;
WScript.Echo("sparse at " + ts.AddItem("sparse", sparse, 2));
o.indexOfSimulatedTSItem = "gaps";
WScript.Echo("efficiency with gaps " + o.CoefficientOfEfficiency());
o.indexOfSimulatedTSItem = "sparse";
WScript.Echo("efficiency of sparse " + o.CoefficientOfEfficiency());

// Refusals arrive as exceptions carrying the HRESULT; nothing is added.
function report(what, action) {
    try {
        action();
        WScript.Echo(what + " accepted");
    } catch (e) {
        WScript.Echo(what + " " + e.number + " " + (e.number >>> 0).toString(16));
    }
}
report("object without length", function () { ts.AddItem("object", {first: 1}, 2); });
report("text member", function () { ts.AddItem("text", [1, "2"], 2); });
report("hole in whole numbers", function () { ts.AddItem("whole", [1, , 3], 4); });
report("axis with a hole", function () { ts.SetTimeAxis([0, , 2], 0); });
WScript.Echo("items " + ts.ItemCount);
o.indexOfSimulatedTSItem = "simulated";
WScript.Echo("efficiency again " + o.CoefficientOfEfficiency());

WScript.Echo("DONE");
