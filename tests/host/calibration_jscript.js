// Ioskelan2's measures from JScript, by name: HydroErr's test arrays with a hole in each series
// (a missing value, so six pairs are left), optional arguments left out or given, and a failure as
// an exception with the HRESULT and the description. Ends with the marker line DONE.
var ts = new ActiveXObject("TSStore.Container");
ts.SetTimeAxis([0, 1, 2, 3, 4, 5, 6, 7], 0);
ts.AddItem("observed", [4.7, 6, , 10, 2.5, 4, 3, 6.8], 2);
ts.AddItem("simulated", [5, 7, 1, 9, 2, 4.5, null, 6.7], 2);

var o = new ActiveXObject("Rivurorudo.oskelan");
o.TSObject = ts;
o.indexOfObservedTSItem = "observed";
o.indexOfSimulatedTSItem = "simulated";
WScript.Echo("pairs " + o.CountOfPairs());
WScript.Echo("kge2012 " + o.KlingGuptaEfficiency(2012));
WScript.Echo("kge2009 weighted " + o.KlingGuptaEfficiency(2009, 2, 0, 0));
WScript.Echo("rmse " + o.RootMeanSquareError());
WScript.Echo("log 0.5 " + o.EfficiencyOfTransformedFlows("log", 0.5));
try {
    o.FitMeasureForHighFlowVolume();
    WScript.Echo("few pairs: no exception");
} catch (e) {
    WScript.Echo("few pairs " + e.number + " " + e.description);
}
WScript.Echo("DONE");
