// Runs the Khronos glTF validator on one .gltf or .glb file, loading the files it refers to from
// beside it. Prints one line per error and a summary; exits 1 when there are errors.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

const file = process.argv[2];
const bytes = fs.readFileSync(file);
validator.validateBytes(new Uint8Array(bytes), {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
        fs.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)), (err, data) => {
            if (err) reject(err.toString()); else resolve(data);
        });
    }),
}).then((report) => {
    for (const m of report.issues.messages) {
        if (m.severity === 0) console.log(`error ${m.code} ${m.pointer || ''}: ${m.message}`);
    }
    console.log(`errors ${report.issues.numErrors} warnings ${report.issues.numWarnings}`);
    process.exit(report.issues.numErrors === 0 ? 0 : 1);
}).catch((error) => {
    console.log(`failed: ${error}`);
    process.exit(2);
});
